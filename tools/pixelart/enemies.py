"""Enemies sheet: skeleton, assassin, muddy and muddy_small, necro, orc, shaman,
goblin, zombie, plus the assassin's arrow and the necro's damage area.

Humanoids are a hand-drawn top (enemies.txt) on the knight's legs recoloured (the
goblin has its own short legs, the necro a swaying robe hem); the front arm and the
weapon are drawn by rule from a pose, so idle, run and attack frames share one
drawing. Hit frames flash, death frames tint red and then collapse onto the feet.
The mud blobs are drawn by rule. Everything faces right; 16x20 frames have the
feet at pivot (0.5, 0.1), 16x16 frames at (0.5, 0.125).
"""
import math
import os

import heroes
import knight
import pa
from pa import Canvas, hash2

GRIDS = pa.load_ascii_file(os.path.join(pa.HERE, "enemies.txt"))
line = knight.line
PIVOT_20 = (0.5, 0.1)
PIVOT_16 = (0.5, 0.125)
RUN_LEGS = ("legs_run_1", "legs_run_2", "legs_run_4", "legs_run_5")


def grid(name):
    return pa.from_ascii(GRIDS[name])


def along(ang):
    a = math.radians(ang)
    return math.cos(a), -math.sin(a)


def pt(x, y):
    return int(round(x)), int(round(y))


def draw_blade(c, hx, hy, ang, length, blade="6", edge="5", guard="c", grip="b"):
    dx, dy = along(ang)
    px, py = -dy, dx
    c.put(*pt(hx - dx, hy - dy), grip)
    off = (1, 0) if abs(dy) > abs(dx) * 1.5 else (0, 1)
    pts = line(hx + dx * 2, hy + dy * 2, hx + dx * (length + 1), hy + dy * (length + 1))
    for (x, y) in pts[:-1]:
        c.put(x + off[0], y + off[1], edge)
    for (x, y) in pts:
        c.put(x, y, blade)
    for s in (-1, 0, 1):
        c.put(*pt(hx + dx * 1.2 + px * s, hy + dy * 1.2 + py * s), guard)


def sword(c, hx, hy, ang):
    draw_blade(c, hx, hy, ang, 7, "6", "4", "d")      # an old grey sword


def dagger(c, hx, hy, ang):
    draw_blade(c, hx, hy, ang, 3, "w", "6", "d")


def axe(c, hx, hy, ang):
    dx, dy = along(ang)
    px, py = -dy, dx
    for (x, y) in line(hx - dx * 2, hy - dy * 2, hx + dx * 7, hy + dy * 7):
        c.put(x, y, "d")
    # a bearded blade on the leading side of the haft
    blade = {}
    for a10 in range(35, 85, 5):
        for s10 in range(5, 45, 5):
            a, s = a10 / 10, s10 / 10
            if (a - 6.0) ** 2 / 6.5 + (s - 2.0) ** 2 / 4.5 > 1:
                continue
            blade[pt(hx + dx * a + px * s, hy + dy * a + py * s)] = "6" if s > 2.6 else "5"
    for (x, y), ch in blade.items():
        rim = sum((n in blade) for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1))) < 4
        c.put(x, y, "w" if rim and ch == "6" else ch)


def staff(orb_in, orb_out, glow_ch):
    def draw(c, hx, hy, ang, lit=0):
        dx, dy = along(ang)
        for (x, y) in line(hx - dx * 5, hy - dy * 5, hx + dx * 7, hy + dy * 7):
            c.put(x, y, "c")
        ox, oy = pt(hx + dx * 9, hy + dy * 9)
        if lit:
            heroes.glow(c, ox + 0.5, oy + 0.5, 3 + 1.5 * lit, glow_ch, 80 + 50 * lit)
        for (x, y) in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            c.put(ox + x, oy + y, orb_out)
        c.put(ox, oy, orb_in)
    return draw


def crossbow(c, hx, hy, ang, loaded=True):
    dx, dy = along(ang)
    px, py = -dy, dx
    for (x, y) in line(hx - dx * 3, hy - dy * 3, hx + dx * 4, hy + dy * 4):
        c.put(x, y, "e")
    fx, fy = hx + dx * 4, hy + dy * 4
    for s in range(-3, 4):
        c.put(*pt(fx + px * s - dx * abs(s) * 0.4, fy + py * s - dy * abs(s) * 0.4),
              "6" if abs(s) < 3 else "w")
    if loaded:
        c.put(*pt(fx + dx, fy + dy), "w")


def claws(c, hx, hy, ang):
    dx, dy = along(ang)
    c.put(*pt(hx + dx, hy + dy), "y")
    c.put(*pt(hx + dx - dy, hy + dy + dx), "l")


# name: frame height, top grid, legs (knight legs recoloured, "goblin" or "hem"),
# front arm colours (mid, dark, light), shoulder, weapon, rest pose and three attack poses.
# A pose is (lean, hand offset from the shoulder, weapon angle, glow level).
ENEMIES = {
    "skeleton": dict(h=20, legs={"3": "5", "4": "6", "5": "w", "6": "w"}, arm=("w", "5", "w"),
                     shoulder=(11, 9), weapon=sword, rest=(0, (1, 3), 80, 0),
                     attack=[(-1, (0, -3), 135, 0), (1, (3, 0), 15, 0), (0, (3, 3), -50, 0)]),
    "assassin": dict(h=20, legs={"3": "2", "4": "3", "5": "4", "6": "5"}, arm=("4", "3", "5"),
                     tint={"2": "3", "3": "4", "4": "5"},     # a shade lighter, to read on the floor
                     shoulder=(11, 9), weapon=crossbow, rest=(0, (2, 3), -20, 0),
                     attack=[(0, (3, -1), 10, 0), (-1, (2, -1), 14, 0), (0, (2, 2), -15, 0)]),
    "orc": dict(h=20, legs={"3": "b", "4": "c", "5": "d", "6": "e"}, arm=("l", "n", "y"),
                shoulder=(11, 9), weapon=axe, rest=(0, (1, 3), 85, 0),
                attack=[(-1, (-1, -2), 125, 0), (0, (1, -2), 72, 0), (0, (2, 2), -70, 0)]),
    "shaman": dict(h=20, legs={"3": "b", "4": "c", "5": "p", "6": "q"}, arm=("l", "n", "y"),
                   shoulder=(11, 9), weapon=staff("w", "h", "i"), rest=(0, (1, 3), 90, 0),
                   attack=[(-1, (1, 1), 100, 1), (0, (2, 1), 78, 2), (0, (1, 3), 90, 1)]),
    "zombie": dict(h=20, legs={"3": "m", "4": "n", "5": "3", "6": "4"}, arm=("n", "m", "l"),
                   shoulder=(11, 9), weapon=claws, rest=(0, (4, 0), 0, 0),
                   attack=[(-1, (3, -3), 30, 0), (1, (5, 0), 0, 0), (1, (5, 2), -20, 0)]),
    "necro": dict(h=20, legs="hem", arm=("q", "p", "w"),
                  shoulder=(11, 9), weapon=staff("w", "x", "q"), rest=(0, (1, 3), 90, 0),
                  attack=[(-1, (1, 1), 100, 1), (0, (2, 1), 82, 2), (0, (1, 3), 90, 1)]),
    "goblin": dict(h=16, legs="goblin", arm=("l", "n", "y"),
                   shoulder=(10, 9), weapon=dagger, rest=(0, (1, 2), 60, 0),
                   attack=[(-1, (0, -3), 120, 0), (1, (4, 0), 0, 0), (0, (3, 2), -40, 0)]),
}


def pose_frame(name, pose, legs_i=None, bob=0, alt=False):
    """legs_i: None for standing, 0..3 for the run cycle."""
    e = ENEMIES[name]
    lean, (hx, hy), ang, lit = pose
    c = Canvas(16, e["h"])
    if e["legs"] == "goblin":
        legs = grid("goblin_legs_idle" if legs_i is None else "goblin_legs_run_%d" % (legs_i + 1))
        c.blit(legs, 0, 12)
        c.blit(grid("goblin_top"), lean, bob)
    elif e["legs"] == "hem":
        c.blit(grid("necro_hem_%d" % (1 + ((legs_i or 0) + alt) % 2)), 0, 14)
        c.blit(grid("necro_top"), lean, bob)
    else:
        legs = "legs_idle" if legs_i is None else RUN_LEGS[legs_i]
        c.blit(heroes.recoloured(knight.GRIDS[legs], e["legs"]), 0, 14)
        c.blit(heroes.recoloured(GRIDS[name + "_top"], e.get("tint", {})), lean, bob)
    sx, sy = e["shoulder"][0] + lean, e["shoulder"][1] + bob
    hx, hy = sx + hx, sy + hy
    mid, dark, light = e["arm"]
    draw = e["weapon"]
    behind = draw is crossbow or draw is claws
    if not behind:
        _weapon(draw, c, hx, hy, ang, lit)
    for (x, y) in line(sx, sy, hx, hy):
        c.put(x, y, mid)
        c.put(x, y + 1, dark)
    c.put(sx, sy, light)
    if behind:
        _weapon(draw, c, hx, hy, ang, lit)
    return c


def _weapon(draw, c, hx, hy, ang, lit):
    if lit:
        draw(c, hx, hy, ang, lit)
    else:
        draw(c, hx, hy, ang)


DARKER = {"w": "6", "6": "5", "5": "4", "4": "3", "3": "2", "2": "1", "1": "0",
          "t": "s", "s": "r", "y": "l", "l": "n", "n": "m", "q": "p", "e": "d", "d": "c",
          "c": "b", "h": "e", "i": "h", "x": "v", "v": "u", "j": "z", "a": "j"}


def collapse(c, foot, sy, sx=1.15, darken=1, spill=None):
    """Squash the sprite onto its foot row (shadows kept), darkening it."""
    inv = {v: k for k, v in pa.PAL.items() if k != "."}
    out = Canvas(c.w, c.h)
    shadow = pa.PAL["k"]
    for y in range(c.h):
        for x in range(c.w):
            if c.px[y][x] == shadow:
                out.put(x, y, shadow)
    for y in range(c.h):
        for x in range(c.w):
            srcy = foot - (foot - y - 0.5) / sy
            srcx = 8 + (x + 0.5 - 8) / sx
            if not (0 <= srcy < c.h and 0 <= srcx < c.w) or y > foot:
                continue
            p = c.px[int(srcy)][int(srcx)]
            if not p[3] or p == shadow:
                continue
            ch = inv.get(p)
            for _ in range(darken):
                ch = DARKER.get(ch, ch)
            out.put(x, y, pa.PAL[ch] if ch else p)
    if spill:
        for i in range(9):
            x = int(3 + hash2(i, 1, 77) * 10)
            out.put(x, foot, spill)
    return out


def humanoid(sh, name):
    e = ENEMIES[name]
    pivot = PIVOT_20 if e["h"] == 20 else PIVOT_16
    foot = 17 if e["h"] == 20 else 13
    rest = e["rest"]
    for i, bob in enumerate((0, 1), 1):
        sh.add("%s_idle_%d" % (name, i), pose_frame(name, rest, bob=bob, alt=i == 2), pivot)
    for i in range(4):
        sh.add("%s_run_%d" % (name, i + 1), pose_frame(name, rest, legs_i=i, bob=i % 2), pivot)
    for i, p in enumerate(e["attack"], 1):
        sh.add("%s_attack_%d" % (name, i), pose_frame(name, p), pivot)
    lean, hand, ang, _ = rest
    sh.add("%s_hit_1" % name, knight.recolour(pose_frame(name, (-1, hand, ang, 0)), heroes.FLASH), pivot)
    fall = pose_frame(name, (-1, hand, ang + 20, 0), bob=1)
    sh.add("%s_death_1" % name, knight.recolour(fall, heroes.RED), pivot)
    remains = {"skeleton": "6", "zombie": "n", "goblin": "s", "orc": "s", "shaman": "s"}.get(name)
    sh.add("%s_death_2" % name, collapse(fall, foot, 0.55), pivot)
    sh.add("%s_death_3" % name, collapse(fall, foot, 0.22, 1.35, 2, remains), pivot)


def mud_blob(hw, hh, cx=8.0, mouth=0, scale=1.0, flash=None, foot=14):
    """A mud blob of half-width hw and half-height hh standing on row foot."""
    c = Canvas(16, 16)
    hw, hh = hw * scale, hh * scale
    cy = foot + 1 - hh
    for x in range(16):
        if abs(x + 0.5 - cx) < hw * 0.9:
            c.set(x, foot + 1, "k")
    mask = {}
    for y in range(16):
        for x in range(16):
            dx, dy = (x + 0.5 - cx) / hw, (y + 0.5 - cy) / hh
            wob = 0.08 * math.sin(x * 1.7 + y)
            if dx * dx + dy * dy <= 1 + wob and y <= foot:
                mask[(x, y)] = (dx, dy)
    for (x, y), (dx, dy) in mask.items():
        if any(n not in mask for n in ((x + 1, y), (x - 1, y), (x, y - 1))):
            ch = "b"
        else:
            lv = 1.6 - 1.3 * dx * 0.6 - 1.4 * dy * 0.8 + 0.5 * (hash2(x, y, 91) - 0.5)
            ch = "bcde"[max(0, min(3, int(round(lv))))]
            if (x, y - 1) not in mask or (x, y - 2) not in mask:
                ch = "e" if dx < 0.4 else "d"
        c.put(x, y, ch)
    # eyes near the front, mouth below them
    ex = int(cx + hw * 0.35)
    ey = int(cy - hh * 0.15)
    if scale >= 0.9:
        for (x, y, ch) in ((ex - 2, ey, "w"), (ex - 1, ey, "0"), (ex + 1, ey, "w"), (ex + 2, ey, "0")):
            c.put(x, y, ch)
    else:
        c.put(ex - 1, ey, "w")
        c.put(ex + 1, ey, "w")
    my = ey + 2
    if mouth:
        for x in range(ex - 2, ex + 3):
            c.put(x, my, "0")
            if mouth > 1:
                c.put(x, my + 1, "r" if x not in (ex - 2, ex + 2) else "0")
        if mouth > 1:
            c.put(ex - 1, my, "w")
            c.put(ex + 1, my, "w")
    elif hh > 2.5:
        c.put(ex - 1, my, "b")
        c.put(ex, my, "b")
    if flash:
        c = knight.recolour(c, flash)
    return c


def muddy(sh, name, scale):
    p = PIVOT_16
    sh.add(name + "_idle_1", mud_blob(6, 5, scale=scale), p)
    sh.add(name + "_idle_2", mud_blob(6.4, 4.6, scale=scale), p)
    for i, (w, h, dx) in enumerate(((5.4, 5.7, 0), (6.6, 4.4, 1), (5.6, 5.4, 0.5), (6.4, 4.6, 1.5)), 1):
        sh.add("%s_run_%d" % (name, i), mud_blob(w, h, 8 + dx * scale, scale=scale), p)
    for i, (w, h, dx, m) in enumerate(((5, 6.4, -0.5, 1), (7, 4.6, 2, 2), (6.2, 5, 1, 1)), 1):
        sh.add("%s_attack_%d" % (name, i), mud_blob(w, h, 8 + dx * scale, m, scale), p)
    sh.add(name + "_hit_1", mud_blob(6.6, 4.4, scale=scale, flash=heroes.FLASH), p)
    sh.add(name + "_death_1", mud_blob(6.8, 4.2, scale=scale, flash=heroes.RED), p)
    sh.add(name + "_death_2", mud_blob(7.2, 2.8, scale=scale), p)
    sh.add(name + "_death_3", mud_blob(7.6, 1.5, scale=scale), p)


def arrow():
    return pa.from_ascii(["s.....6.", "ssddddww", "s.....6."])


def necro_area():
    c = Canvas(48, 48)
    cx = cy = 24.0
    q, p, x_ = pa.PAL["q"][:3], pa.PAL["p"][:3], pa.PAL["w"][:3]
    for y in range(48):
        for x in range(48):
            r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r > 23.5:
                continue
            if r > 22.0:
                c.put(x, y, q + (170,))
            elif r > 20.5:
                c.put(x, y, p + (150,))
            else:
                c.put(x, y, q + (int(40 + 35 * (r / 20.5) ** 2),))
    # rune marks round the inner ring
    for k in range(12):
        a = k * math.pi / 6 + 0.2
        for d in (17.5, 18.5):
            c.put(int(cx + d * math.cos(a)), int(cy + d * math.sin(a)), x_ + (120,))
        c.put(int(cx + 18 * math.cos(a + 0.12)), int(cy + 18 * math.sin(a + 0.12)), q + (200,))
    return c


def build():
    sh = pa.Sheet("enemies", width=256, pad=2)
    humanoid(sh, "skeleton")
    humanoid(sh, "assassin")
    sh.add("arrow", arrow())
    muddy(sh, "muddy", 1.0)
    muddy(sh, "muddy_small", 0.62)
    humanoid(sh, "necro")
    sh.add("necro_area", necro_area())
    humanoid(sh, "orc")
    humanoid(sh, "shaman")
    humanoid(sh, "goblin")
    humanoid(sh, "zombie")
    # a dark outline round every fighter (and the arrow), so none sinks into the walls behind it
    for name, cv, _ in sh.items:
        if name != "necro_area":
            pa.outline(cv)
    return sh
