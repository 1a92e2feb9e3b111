"""Props sheet: torches, coins, chests, decor, elixirs, blood decals.

Hand-drawn shapes live in props.txt; round or scattered things (coins, glow,
barrel, bones, cobweb, blood) are drawn here by rule with fixed seeds.
"""
import math
import os

import pa
from pa import Canvas, hash2

GRIDS = pa.load_ascii_file(os.path.join(pa.HERE, "props.txt"))


def grid(name):
    return pa.from_ascii(GRIDS[name])


def torch(i):
    c = Canvas(16, 16)
    glow = pa.PAL["h"][:3]
    radius = (7.2, 6.4, 7.6, 6.8)[i - 1]
    for y in range(16):
        for x in range(16):
            r = math.hypot(x - 7.5, (y - 5.0) * 1.1)
            if r < radius:
                a = 80 * (1 - r / radius) ** 1.6
                c.set(x, y, glow + (int(a),))
    c.blit(grid("torch_base"), 0, 0)
    c.blit(grid("flame_%d" % i), 0, 0)
    return c


def coin(i):
    return grid("coin_%d" % i)


def chest(name):
    c = grid("chest_body")
    c.blit(grid(name), 0, 0)
    if name == "chest_open_3":
        # gold light spilling upward
        gl = pa.PAL["i"][:3]
        for y in range(0, 8):
            for x in range(3, 13):
                if c.get(x, y)[3] == 0:
                    c.set(x, y, gl + (40,))
    return c


def draw_bone(c, x0, y0, x1, y1):
    """A bone 2 px thick with knobbed ends, lit from above, with a soft shadow."""
    n = max(abs(x1 - x0), abs(y1 - y0))
    shape = set()
    for t in range(n + 1):
        x = round(x0 + (x1 - x0) * t / n)
        y = round(y0 + (y1 - y0) * t / n)
        shape |= {(x, y), (x, y + 1)}
    ux, uy = (x1 - x0) / n, (y1 - y0) / n
    px, py = -uy, ux
    for (ex, ey), s in (((x0, y0), -1), ((x1, y1), 1)):
        for side in (-1, 1):
            kx = round(ex + px * side * 1.2 + ux * s * 0.8)
            ky = round(ey + py * side * 1.2 + uy * s * 0.8)
            shape |= {(kx, ky), (kx + 1, ky), (kx, ky + 1), (kx + 1, ky + 1)}
    for (x, y) in shape:
        c.set(x + 1, y + 1, "k")
    for (x, y) in shape:
        c.put(x, y, "w")
    for (x, y) in shape:
        if (x, y + 1) not in shape:
            c.put(x, y, "5" if (x + 1, y) not in shape else "6")


def bones():
    c = Canvas(16, 16)
    draw_bone(c, 3, 4, 11, 10)
    draw_bone(c, 3, 11, 11, 5)
    # a loose fragment
    for (x, y, ch) in ((12, 13, "w"), (13, 13, "w"), (12, 14, "6"), (13, 14, "5"), (14, 14, "k")):
        c.put(x, y, ch) if ch != "k" else c.set(x, y, ch)
    return c


def barrel():
    c = Canvas(16, 16)
    cx = 7.5
    for y in range(1, 15):
        for x in range(16):
            # body: a cylinder, bulging in the middle
            t = (y - 8.0) / 7.0
            hw = 5.6 - 1.2 * t * t
            dx = (x + 0.5 - 8.0) / hw
            if abs(dx) > 1:
                continue
            if y <= 4:
                continue
            lv = 2.6 - 1.3 * dx - 0.7 * dx * dx    # lit from the upper left
            if y in (6, 11):
                ch = "6" if dx < -0.3 else ("5" if dx < 0.4 else "4")   # iron hoops
            elif y in (7, 12):
                ch = "3"
            else:
                ramp = "bcde"
                ch = ramp[max(0, min(3, int(round(lv))))]
                if int(x + 0.5) % 3 == 0 and abs(dx) < 0.8:
                    ch = "bcde"[max(0, min(3, int(round(lv)) - 1))]   # stave joints
            c.put(x, y, ch)
    # top lid: an ellipse seen from above
    for y in range(1, 6):
        for x in range(16):
            dx = (x + 0.5 - 8.0) / 5.4
            dy = (y + 0.5 - 3.5) / 2.5
            d = dx * dx + dy * dy
            if d <= 1:
                if d > 0.6:
                    ch = "5" if dy < 0 else "3"
                else:
                    ch = "d" if (x % 3) else "c"
                    if dx < -0.2 and dy < 0:
                        ch = "e"
                c.put(x, y, ch)
    for x in range(3, 13):
        c.set(x, 15, "k")
    c.set(2, 14, "k")
    c.set(13, 14, "k")
    return c


def cobweb():
    c = Canvas(16, 16)
    silk = pa.PAL["w"][:3]
    pts = set()
    for ang in (1, 24, 45, 66, 89):
        a = math.radians(ang)
        for r10 in range(0, 150):
            r = r10 / 10
            pts.add((int(r * math.cos(a)), int(r * math.sin(a))))
    for R in (4.5, 8.5, 12.5):
        angs = [2, 22, 45, 68, 88]
        for k in range(len(angs) - 1):
            # sagging thread between two spokes
            for s in range(21):
                t = s / 20
                a = math.radians(angs[k] + (angs[k + 1] - angs[k]) * t)
                rr = R - 1.1 * math.sin(math.pi * t)
                pts.add((int(rr * math.cos(a)), int(rr * math.sin(a))))
    for (x, y) in pts:
        if 0 <= x < 16 and 0 <= y < 16 and x + y < 19:
            a = 150 if (x + y) < 9 else 95
            c.set(x, y, silk + (a,))
    c.put(0, 0, "6")
    return c


def blood(i):
    """Splat decal: a lumpy pool, a few satellite blobs thrown one way, droplets."""
    c = Canvas(16, 16)
    seed = 300 + i
    cx = [7.5, 6.5, 8.0][i - 1]
    cy = [8.0, 8.5, 7.5][i - 1]
    k = [3.4, 2.8, 3.9][i - 1]
    throw = [0.3, 2.4, 4.2][i - 1]        # direction of the spray
    blobs = [(cx, cy, k, 1.0)]
    for j in range(3):
        d = k + 1.2 + j * 1.7
        a = throw + (hash2(j, 7, seed) - 0.5) * 0.9
        blobs.append((cx + d * math.cos(a), cy + d * math.sin(a), 1.5 - j * 0.35, 0.3))
    for y in range(16):
        for x in range(16):
            inside = None
            for (bx, by, br, wob) in blobs:
                a = math.atan2(y - by, x - bx)
                r = math.hypot(x - bx, y - by)
                rr = br + wob * (0.6 * math.sin(a * 3 + i) + 0.35 * math.sin(a * 5 + 2 * i))
                if r < rr:
                    inside = (r, rr, br)
                    break
            if inside:
                r, rr, br = inside
                ch = "s"
                if r > rr - 0.9 and br > 2:
                    ch = "r"
                elif br > 2 and r < 1.3 and x <= cx and y <= cy:
                    ch = "t"
                c.put(x, y, ch)
    for j in range(5 + i):
        a = hash2(j, 1, seed) * 2 * math.pi
        r = k + 1.5 + hash2(j, 2, seed) * 4.0
        x, y = int(cx + r * math.cos(a)), int(cy + r * math.sin(a))
        if 0 <= x < 16 and 0 <= y < 16 and c.get(x, y)[3] == 0:
            c.put(x, y, "s" if hash2(j, 3, seed) > 0.4 else "r")
    return c


ELIXIR_COLOURS = {
    "elixir_health": {"t": "t", "s": "s", "r": "r"},
    "elixir_speed": {"t": "x", "s": "v", "r": "u"},
    "elixir_power": {"t": "q", "s": "q", "r": "p"},
}


def elixir(name):
    m = ELIXIR_COLOURS[name]
    rows = ["".join(m.get(ch, ch) for ch in row) for row in GRIDS["elixir"]]
    c = pa.from_ascii(rows)
    if name == "elixir_power":
        c.put(3, 7, "h")       # ember spark in the purple brew
        c.put(5, 9, "g")
        c.put(2, 6, "w")
    return c


def build():
    sh = pa.Sheet("props", width=128, pad=2)
    for i in range(1, 5):
        sh.add("torch_%d" % i, torch(i))
    # pick-ups and chests carry a dark outline so they pop off any floor; decor does not
    for i in range(1, 7):
        sh.add("coin_%d" % i, pa.outline(pa.padded(coin(i))))
    sh.add("chest_closed", pa.outline(chest("chest_closed")))
    for i in range(1, 4):
        sh.add("chest_open_%d" % i, pa.outline(chest("chest_open_%d" % i)))
    sh.add("skull", grid("skull"))
    sh.add("bones", bones())
    sh.add("barrel", barrel())
    sh.add("crate", grid("crate"))
    sh.add("cobweb", cobweb())
    sh.add("candles", grid("candles"))
    for n in ("elixir_health", "elixir_speed", "elixir_power"):
        sh.add(n, pa.outline(pa.padded(elixir(n))))
    for i in range(1, 4):
        sh.add("blood_%d" % i, blood(i))
    return sh
