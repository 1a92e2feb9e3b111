"""WarCamp cells (16x16) and props: trampled mud, palisade walls, tents, braziers.

Readability first: the mud floor is dark, flat and low in contrast; the palisade tops (log
ends seen from above) are much lighter and warmer, with a crisp lit rim where a wall face
begins; faces are vertical logs or tent canvas that end in a dark base, and the floor below a
face gets a drop shadow. All drawing is by rule with fixed seeds, periodic in 16 px.
"""
import math

import dungeon     # noqa: F401  (puts tools/chunks on the path, as every level's art needs it)
import make_chunks  # which wall tiles the maps can ask for
import pa
from pa import Canvas, hash2

N = 16
PREFIX = "wc"        # of every sprite name of this level
FIXTURE = "wc_stakes"

# Mud: four close tones, darkest first.
MUD = [(30, 24, 20), (38, 30, 24), (45, 36, 28), (53, 42, 32)]
PUDDLE = [(31, 27, 25), (37, 33, 31), (66, 62, 62)]
STRAW = [(92, 74, 38), (122, 98, 52)]
# Palisade logs seen from above: rings, heartwood, bark gap.
LOG_TOP = [(36, 26, 18), (112, 80, 50), (150, 112, 70), (182, 142, 92)]
# Log faces: shadow side, body, lit side, base.
LOG_FACE = [(46, 31, 20), (78, 53, 33), (102, 70, 43), (128, 90, 56)]
BASE = (16, 12, 10)
RIM = (214, 176, 116)
ROPE = [(88, 76, 52), (132, 116, 80)]
CANVAS = [(92, 82, 62), (142, 128, 98), (176, 162, 128)]
RED = [(84, 22, 18), (138, 36, 28), (176, 58, 40)]
IRON = [(22, 22, 26), (50, 50, 58), (86, 88, 98)]
FIRE = [(138, 42, 12), (214, 96, 24), (250, 160, 48), (255, 224, 120)]


def rgb(c, a=255):
    return c + (a,)


def pick(ramp, lv):
    return rgb(ramp[max(0, min(len(ramp) - 1, int(lv)))])


def dither(lv, x, y, seed):
    """Whole tone from a fractional one, by a fixed hash, so tones blend without banding."""
    frac = lv - math.floor(lv)
    return math.floor(lv) + (1 if hash2(x + 31, y + 17, seed + 7) < frac else 0)


# ---------------------------------------------------------------- floor
def mud(seed):
    """Trampled mud: broad soft patches of two middle tones and a few specks."""
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            # low-frequency wobble, periodic in 16
            w = (math.sin((x + seed) * math.pi / 8) + math.cos((y * 2 + seed) * math.pi / 8)) * 0.35
            lv = 1.5 + w
            n = hash2(x, y, seed)
            if n < 0.07:
                lv -= 1
            elif n > 0.96:
                lv += 1
            c.put(x, y, pick(MUD, dither(lv, x, y, seed)))
    return c


def mud_puddle():
    c = mud(21)
    cx, cy = 9.0, 9.5
    for y in range(N):
        for x in range(N):
            r = math.hypot((x - cx) / 1.5, y - cy)
            rr = 2.6 + 0.5 * math.sin(math.atan2(y - cy, x - cx) * 3)
            if r < rr - 0.8:
                c.put(x, y, rgb(PUDDLE[1] if hash2(x, y, 4) > 0.2 else PUDDLE[0]))
            elif r < rr:
                c.put(x, y, rgb(PUDDLE[0]))
    c.put(8, 8, rgb(PUDDLE[2]))
    c.put(9, 8, rgb(PUDDLE[1]))
    return c


def mud_straw():
    c = mud(22)
    for i in range(7):
        x0, y0 = int(hash2(i, 1, 5) * 14), int(hash2(i, 2, 5) * 15)
        d = 1 if hash2(i, 3, 5) > 0.5 else -1
        for t in range(3):
            c.put((x0 + t) % N, (y0 + (t * d) // 2) % N, rgb(STRAW[1] if t == 1 else STRAW[0]))
    return c


def mud_ruts():
    """Cart ruts: two darker grooves across the cell."""
    c = mud(23)
    for x in range(N):
        for y in (4, 11):
            c.put(x, y, rgb(MUD[0]))
            c.put(x, y + 1, rgb(MUD[3]) if hash2(x, y, 8) > 0.6 else rgb(MUD[1]))
    return c


def mud_prints():
    c = mud(24)
    for (x, y) in ((3, 3), (7, 9), (11, 4), (13, 12)):
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1), (0, 2)):
            c.put(x + dx, y + dy, rgb(MUD[0]))
    return c


def duckboard():
    """Planks laid over the mud: the one floor with straight lines, still dark."""
    c = mud(25)
    for y in range(2, 14):
        for x in range(N):
            if y in (2, 13):
                c.put(x, y, rgb(MUD[0]))
                continue
            plank = (y - 3) // 5
            ly = (y - 3) % 5
            lv = 1.6 if ly == 0 else (0.8 if ly == 4 else 1.3)
            lv += (hash2(x, plank, 9) - 0.5) * 0.4
            tone = [(44, 34, 26), (58, 45, 32), (70, 54, 38)][max(0, min(2, int(dither(lv, x, y, 26))))]
            c.put(x, y, rgb(tone))
        if y in (5, 10):
            c.put(2, y, rgb(IRON[1]))
            c.put(13, y, rgb(IRON[1]))
    return c


# ---------------------------------------------------------------- walls
def log_ends(x, y, seed=3):
    """Palisade tops: a row of log ends seen from above, two rows of logs per cell."""
    lx, ly = x % 8, y % 8
    r = math.hypot(lx - 3.5, ly - 3.5)
    if r > 3.9:
        return rgb(LOG_TOP[0])
    if r > 3.0:
        return rgb(LOG_TOP[1])
    if abs(r - 1.6) < 0.45:
        return rgb(LOG_TOP[1]) if hash2(x, y, seed) > 0.5 else rgb(LOG_TOP[2])
    # light from the upper left
    return rgb(LOG_TOP[3]) if (lx + ly < 6 and hash2(x, y, seed + 1) > 0.3) else rgb(LOG_TOP[2])


def wall_top():
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            c.put(x, y, log_ends(x, y))
    return c


def cap_and_rim(c):
    """Rows 0-3: the top of the palisade; row 4: the lit rim; row 5: the shade under it."""
    for y in range(4):
        for x in range(N):
            c.put(x, y, log_ends(x, y + 4))
    for x in range(N):
        c.put(x, 4, rgb(RIM) if hash2(x, 4, 2) > 0.12 else rgb(LOG_TOP[3]))
        c.put(x, 5, rgb(LOG_FACE[0]))


def logs_face(c, seed, y0=6):
    """Vertical logs 4 px wide, lit on the left, with a dark base at the foot."""
    for y in range(y0, N):
        for x in range(N):
            lx = x % 4
            if lx == 3:
                ch = LOG_FACE[0]
            elif lx == 0:
                ch = LOG_FACE[3] if hash2(x, y, seed) > 0.25 else LOG_FACE[2]
            else:
                ch = LOG_FACE[2] if hash2(x, y, seed + 1) > 0.7 else LOG_FACE[1]
            if hash2(x, y, seed + 2) < 0.06:
                ch = LOG_FACE[0]
            if y >= 14:
                ch = BASE if y == 15 else LOG_FACE[0]
            c.put(x, y, rgb(ch))


def rope_band(c, y):
    for x in range(N):
        c.put(x, y, rgb(ROPE[1] if (x + y) % 3 else ROPE[0]))
        c.put(x, y + 1, rgb(ROPE[0]))


def palisade(seed):
    c = Canvas(N, N)
    cap_and_rim(c)
    logs_face(c, seed)
    rope_band(c, 9)
    return c


def palisade_shield():
    c = palisade(31)
    cx, cy = 7.5, 10.0
    for y in range(6, 15):
        for x in range(N):
            r = math.hypot(x - cx, y - cy)
            if r < 4.2:
                if r > 3.3:
                    c.put(x, y, rgb(IRON[2] if y < cy else IRON[1]))
                elif abs(x - cx) < 0.8:
                    c.put(x, y, rgb(FIRE[2]))
                else:
                    c.put(x, y, rgb(RED[2] if x < cx and y < cy else RED[1]))
    c.put(7, 10, rgb(IRON[2]))
    c.put(8, 10, rgb(IRON[1]))
    return c


def palisade_banner():
    c = palisade(32)
    for y in range(6, 15):
        for x in range(5, 11):
            if y == 14 and x in (5, 7, 9):
                continue     # swallow-tail hem
            ch = RED[1]
            if x == 5:
                ch = RED[2]
            elif x == 10:
                ch = RED[0]
            if 8 <= y <= 11 and 7 <= x <= 8:
                ch = FIRE[2] if (x + y) % 2 else FIRE[1]
            c.put(x, y, rgb(ch))
    for x in range(4, 12):
        c.put(x, 6, rgb(IRON[2]))
    return c


def tent(seed, stripes=True):
    """A tent pitched against the line: canvas roof above, canvas wall with a dark foot."""
    c = Canvas(N, N)
    # roof seen from above: canvas with a ridge seam
    for y in range(4):
        for x in range(N):
            ch = CANVAS[2] if y < 2 else CANVAS[1]
            if x in (0, 15) or (x == 8 and y < 3):
                ch = CANVAS[0]
            c.put(x, y, rgb(ch))
    for x in range(N):
        c.put(x, 4, rgb(RIM if hash2(x, 4, seed) > 0.15 else CANVAS[2]))
        c.put(x, 5, rgb(CANVAS[0]))
    for y in range(6, N):
        for x in range(N):
            ch = CANVAS[1]
            if stripes and (x // 4) % 2 == 1:
                ch = RED[1]
            if x % 4 == 0:
                ch = CANVAS[0] if ch == CANVAS[1] else RED[0]
            if hash2(x, y, seed) < 0.05:
                ch = CANVAS[0]
            if y >= 14:
                ch = BASE if y == 15 else CANVAS[0]
            c.put(x, y, rgb(ch))
    if not stripes:
        # the door flap, tied back
        for y in range(8, 15):
            for x in range(6, 10):
                c.put(x, y, rgb((24, 18, 14)))
        c.put(5, 9, rgb(ROPE[1]))
        c.put(10, 9, rgb(ROPE[1]))
    return c


def shadow(depth=6):
    """The drop shadow a wall face casts on the floor cell below it: dark at the wall's foot,
    gone within a few pixels."""
    c = Canvas(N, N)
    for y in range(depth):
        for x in range(N):
            a = 190 * (1 - y / depth) ** 1.3 + (hash2(x, y, 77) - 0.5) * 14
            c.put(x, y, (8, 6, 4, max(0, min(255, int(a)))))
    return c


def start_mark():
    """The camp's starting line: a rune of pale blue paint on the mud, glowing like the castle's
    (a halo, a bright ring and a bar), so it stands out from the brown ground at a glance."""
    c = mud(27)
    glow = (111, 184, 255)
    for y in range(N):
        for x in range(N):
            r = math.hypot(x - 7.5, y - 7.5)
            if r < 8.2:
                a = int(90 * max(0.0, 1 - abs(r - 6.1) / 3.0)) + (30 if r < 4.5 else 0)
                c.set(x, y, glow + (a,))
            if 5.6 <= r < 6.6 or (abs(x - 7.5) < 1 and r < 5.6):
                c.put(x, y, rgb((226, 244, 255)) if hash2(x, y, 3) > 0.3 else rgb((140, 200, 255)))
    return c


def trench():
    """A wall cell drawn as sharpened stakes in a ditch (an obstacle that is not a wall line)."""
    c = mud(28)
    for y in range(N):
        for x in range(N):
            if y >= 11:
                c.put(x, y, rgb(PUDDLE[0]))
    for i, x in enumerate((2, 6, 10, 14)):
        top = 2 + (i % 2)
        for y in range(top, 13):
            w = 0 if y == top else 1
            for dx in range(-w, w + 1):
                c.put(x + dx, y, rgb(LOG_TOP[3] if dx < 0 or y == top else LOG_FACE[2]))
        c.put(x, 13, rgb(BASE))
    return c


# ---------------------------------------------------------------- rimmed walls
# Which wall tile a cell gets is chosen by its neighbours when the chunk maps are written
# (wall_tile in tools/chunks/make_chunks.py); every level draws the same named set. Flags:
# n/e/w open floor to that side, a/b an inner corner to the north-east/north-west, r/l (tops)
# a face beside to the east/west.
CAP = 4


def rim(c, flags, rows, outline, light):
    """A dark outline and a 1 px highlight inside it along the open sides, over rows [rows)."""
    y0, y1 = rows
    if "n" in flags:
        for x in range(N):
            c.put(x, y0, outline)
            c.put(x, y0 + 1, light)
    for side, xo, xi in (("e", 15, 14), ("w", 0, 1)):
        if side in flags:
            for y in range(y0, y1):
                c.put(xo, y, outline)
                if y > y0 or "n" not in flags:
                    c.put(xi, y, light)
            if "n" in flags:
                c.put(xi, y0 + 1, light)
    for corner, xo, xi in (("a", 15, 14), ("b", 0, 1)):
        if corner in flags:
            c.put(xo, y0, outline)
            c.put(xi, y0, light)
            c.put(xo, y0 + 1, light)


def wall_tiles(prefix, top, face, outline, light, end):
    """(name, canvas) of every wall tile the maps may ask for: the plain face <prefix>_1, faces
    that end at open floor <prefix>_face_<flags> and tops <prefix>_top[_<flags>]. `top` and
    `face` make a fresh canvas; `end` is the colour of a face's dark vertical end."""
    out = [(prefix + "_1", face())]
    top_name, face_name = prefix + "_top", prefix + "_face"
    for name in make_chunks.all_wall_tiles(top_name, face_name, plain_face=None):
        if name.startswith(face_name + "_"):
            f = name[len(face_name) + 1:]
            c = face()
            rim(c, f, (0, CAP), outline, light)
            for side, xo, xi in (("e", 15, 14), ("w", 0, 1)):
                if side in f:
                    for y in range(CAP, N):
                        c.put(xo, y, outline)
                        if CAP < y < N - 1:
                            c.put(xi, y, end)
        else:
            f = name[len(top_name) + 1:]
            c = top()
            rim(c, f, (0, N), outline, light)
            # beside a neighbour's face the top's edge drops away below that face's cap
            for side, x in (("r", 15), ("l", 0)):
                if side in f:
                    for y in range(CAP - 1, N):
                        c.put(x, y, light)
        out.append((name, c))
    return out


def with_shadow(c, depth=4):
    """A wall standing on a floor cell, with the shadow it casts on the floor below: a 16x20
    sprite whose top 16 rows are the cell."""
    out = Canvas(N, N + depth)
    out.blit(c, 0, 0)
    for i in range(depth):
        for x in range(N):
            a = int(160 * (1 - i / depth) ** 1.3 + (hash2(x, i, 78) - 0.5) * 12)
            out.put(x, N + i, (8, 6, 4, max(0, a)))
    return out


FACE_PIVOT = (0.5, 1 - (N / 2) / (N + 4))


def standing(c, outline, light):
    """A wall cell standing alone on the floor: rims on its three open sides, dark vertical
    ends, and the shadow it casts."""
    rim(c, "new", (0, CAP), outline, light)
    for y in range(CAP, N):
        c.put(0, y, outline)
        c.put(15, y, outline)
    return with_shadow(c)


COLUMNS = 6


def tile_sheet(name, items):
    """A sheet of whole rows of 16 px cells 2 px apart, so that Tiled cuts the image into exactly
    these tiles (the chunk maps' tileset is the sheet, tile id = cell index)."""
    assert len(items) % COLUMNS == 0, (name, len(items))
    sh = pa.Sheet(name, width=2 + COLUMNS * 18, pad=2, extrude=True)
    for n, c in items:
        sh.add(n, c)
    return sh


CRACKS = {
    2: [[(7, 5), (6, 7), (8, 9), (7, 11), (9, 13)], [(8, 9), (11, 8), (13, 10)]],
    3: [[(3, 6), (4, 8), (2, 10), (4, 13)], [(12, 5), (11, 7), (13, 9)], [(7, 11), (5, 12), (6, 14)]],
}


def cracks(c, stage, dark, lip):
    """The damage of a breakable wall after `stage` - 1 hits: cracks with a lit lower lip that
    add up, and at the last stage a broken-out corner."""
    for s in range(2, stage + 1):
        for path in CRACKS[s]:
            for (x0, y0), (x1, y1) in zip(path, path[1:]):
                n = max(abs(x1 - x0), abs(y1 - y0), 1)
                for t in range(n + 1):
                    x, y = round(x0 + (x1 - x0) * t / n), round(y0 + (y1 - y0) * t / n)
                    c.put(x, y, dark)
                    c.put(x + 1, y, dark)
                    c.put(x, y + 1, lip)
    if stage >= 3:
        for (x, y) in ((13, 4), (14, 4), (12, 5), (13, 5), (14, 5), (14, 6), (13, 6)):
            c.put(x, y, dark)


def barricade(i):
    """The camp's breakable wall: lashed planks and sacks, warmer and paler than the logs;
    i = 1 whole, 2 split, 3 about to fall."""
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            if y < CAP:
                ch = STRAW[1] if hash2(x, y, 90) > 0.3 else STRAW[0]
            elif y == CAP:
                ch = RIM
            elif y == N - 1:
                ch = BASE
            else:
                plank = (x + (y // 6) * 2) % 5
                ch = (150, 104, 58) if plank else (96, 64, 36)
                if y in (7, 12):
                    ch = ROPE[1]
            c.put(x, y, rgb(ch))
    cracks(c, i, rgb(BASE), rgb((176, 132, 80)))
    return standing(c, rgb(BASE), rgb(RIM))


def palisade_block():
    """A palisade post standing alone on the mud (the camp's unbreakable wall)."""
    return standing(palisade(36), rgb(BASE), rgb(RIM))


# ---------------------------------------------------------------- props
def glow(c, colour, cy):
    """A soft round glow of `colour` centred at (7.5, cy), for anything that burns."""
    for y in range(16):
        for x in range(16):
            r = math.hypot(x - 7.5, (y - cy) * 1.1)
            if r < 7.5:
                c.set(x, y, colour + (int(70 * (1 - r / 7.5) ** 1.6),))


def flames(c, heights, base, ramp):
    """Three tongues of fire standing on row `base`; ramp is (hottest, middle, outer)."""
    for k, x0 in enumerate((5, 7, 9)):
        h = heights[k] + 2
        for y in range(base - h, base):
            t = (base - y) / h
            col = ramp[0] if t < 0.35 else (ramp[1] if t < 0.7 else ramp[2])
            for dx in (0, 1):
                if t < 0.85 or dx == 0:
                    c.put(x0 + dx, y, rgb(col))


def brazier(i):
    """Iron bowl on three legs with a fire that licks upward; three frames."""
    c = Canvas(16, 16)
    glow(c, FIRE[2], 5)
    for y in range(11, 16):
        for x in (4, 7, 11):
            c.put(x + (0 if y < 13 else (-1 if x == 4 else (1 if x == 11 else 0))), y, rgb(IRON[1]))
    for x in range(3, 13):
        c.put(x, 9, rgb(IRON[2]))
        c.put(x, 10, rgb(IRON[1]))
    for x in range(4, 12):
        c.put(x, 11, rgb(IRON[0]))
    flames(c, [(3, 5, 2), (4, 3, 4), (2, 4, 3)][i - 1], 9, (FIRE[3], FIRE[2], FIRE[1]))
    for x in range(4, 12):
        c.put(x, 8, rgb(FIRE[2] if x % 2 else FIRE[3]))
    return c


def weapon_rack():
    c = Canvas(16, 16)
    for y in range(5, 16):
        c.put(2, y, rgb(LOG_FACE[2]))
        c.put(13, y, rgb(LOG_FACE[1]))
    for x in range(2, 14):
        c.put(x, 6, rgb(LOG_FACE[3]))
        c.put(x, 13, rgb(LOG_FACE[1]))
    for x, tip in ((5, IRON[2]), (8, IRON[2]), (11, IRON[2])):
        for y in range(3, 15):
            c.put(x, y, rgb(LOG_FACE[2] if y > 5 else IRON[1]))
        c.put(x, 1, rgb(tip))
        c.put(x, 2, rgb(tip))
        c.put(x - 1, 3, rgb(IRON[1]))
        c.put(x + 1, 3, rgb(IRON[1]))
    for x in range(3, 13):
        c.put(x, 15, (0, 0, 0, 90))
    return c


def small_tent():
    """A one-man tent seen from its front, the opening dark."""
    c = Canvas(16, 16)
    for y in range(3, 15):
        half = (y - 3) * 0.62 + 0.5
        for x in range(16):
            d = x - 7.5
            if abs(d) <= half:
                ch = CANVAS[2] if d < 0 else CANVAS[1]
                if abs(d) < (y - 7) * 0.35 and y > 7:
                    ch = (24, 18, 14)
                if abs(abs(d) - half) < 0.6:
                    ch = CANVAS[0]
                c.put(x, y, rgb(ch))
    for x in range(1, 15):
        c.put(x, 15, (0, 0, 0, 100))
    c.put(7, 2, rgb(LOG_FACE[3]))
    c.put(8, 2, rgb(LOG_FACE[2]))
    c.put(7, 1, rgb(RED[2]))
    c.put(8, 1, rgb(RED[1]))
    c.put(9, 1, rgb(RED[1]))
    return c


def hay():
    c = Canvas(16, 16)
    for y in range(6, 15):
        for x in range(2, 14):
            ch = STRAW[1] if hash2(x, y, 41) > 0.35 else STRAW[0]
            if y in (8, 12):
                ch = ROPE[0]
            if x in (2, 13) or y == 14:
                ch = (70, 56, 30)
            c.put(x, y, rgb(ch))
    for x in range(2, 14):
        if hash2(x, 5, 42) > 0.4:
            c.put(x, 5, rgb(STRAW[1]))
        c.put(x, 15, (0, 0, 0, 100))
    return c


def cells():
    """The map tiles, in sheet order."""
    out = [("wc_floor_1", mud(20)), ("wc_floor_2", mud_straw()), ("wc_floor_3", mud_puddle()),
           ("wc_floor_4", mud_ruts()), ("wc_floor_5", mud_prints()), ("wc_floor_6", duckboard()),
           ("wc_wall_2", palisade_shield()), ("wc_wall_3", tent(33)), ("wc_wall_4", palisade_banner()),
           ("wc_wall_5", tent(34, stripes=False)), ("wc_wall_6", palisade(35))]
    out += wall_tiles("wc_wall", wall_top, lambda: palisade(30), rgb(BASE), rgb(RIM), rgb(LOG_FACE[0]))
    out += [("wc_stakes", trench()), ("wc_shadow", shadow())]
    return out


def build():
    return tile_sheet("warcamp", cells())


def build_props():
    sh = pa.Sheet("warcamp_props", width=2 + 8 * 18, pad=2)
    sh.add("wc_start", start_mark())
    for i in (1, 2, 3):
        sh.add("wc_break_%d" % i, barricade(i), FACE_PIVOT)
    sh.add("wc_block", palisade_block(), FACE_PIVOT)
    for i in (1, 2, 3):
        sh.add("brazier_%d" % i, brazier(i))
    sh.add("weapon_rack", weapon_rack())
    sh.add("small_tent", small_tent())
    sh.add("hay", hay())
    return sh
