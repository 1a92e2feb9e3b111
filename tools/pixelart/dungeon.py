"""DarkCastle dungeon cells (16x16): stone floors, walls, breakables, rune, shadow, void.

Stone surfaces are procedural (fixed seeds, periodic in 16 so cells tile);
hand-placed details (cracks, banner, chains, rune) are ASCII overlays in dungeon.txt.
"""
import math
import os

import pa
from pa import Canvas, hash2

GRIDS = pa.load_ascii_file(os.path.join(pa.HERE, "dungeon.txt"))
RAMP = "0123456"          # stone ramp, index = brightness
CLAY = "bbcdde"           # warm brick ramp for breakable walls (index 0..5)
N = 16


def stone(level):
    return RAMP[max(0, min(6, int(level)))]


# ---------------------------------------------------------------- floor
def floor_slab(x, y):
    """Flagstone layout, periodic in 16 both ways. Returns (slab id, lx, ly, w, h) or None (mortar)."""
    x %= N
    y %= N
    if y in (7, 15):
        return None
    band, ly = (0, y) if y < 7 else (1, y - 8)
    if band == 0:
        if x in (3, 11):
            return None
        if 4 <= x <= 10:
            return (0, x - 4, ly, 7, 7)
        return (1, (x - 12) % N, ly, 7, 7)
    if x in (7, 15):
        return None
    if x <= 6:
        return (2, x, ly, 7, 7)
    return (3, x - 8, ly, 7, 7)


SLAB_TONE = {0: 2.45, 1: 2.85, 2: 2.95, 3: 2.35}


def floor_base(seed, worn=False):
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            s = floor_slab(x, y)
            if s is None:
                # mortar: deeper where joints cross
                cross = floor_slab(x, y - 1) is None or floor_slab(x - 1, y) is None
                ch = "0" if (cross and hash2(x, y, seed) < 0.5) else "1"
                c.put(x, y, ch)
                continue
            sid, lx, ly, w, h = s
            edge_l, edge_t = lx == 0, ly == 0
            edge_r, edge_b = lx == w - 1, ly == h - 1
            if (edge_l or edge_r) and (edge_t or edge_b):
                # rounded slab corners
                c.put(x, y, "1" if not worn else "2")
                continue
            lv = SLAB_TONE[sid] + (0.6 if worn else 0.0)
            if edge_t or edge_l:
                lv += 0.9 if not worn else 0.5
            if edge_b or edge_r:
                lv -= 0.9 if not worn else 0.5
            n = hash2(x, y, seed)
            if n < 0.10:
                lv -= 1
            elif n > 0.93:
                lv += 1
            # dither the fractional part so tones blend
            frac = lv - math.floor(lv)
            lv = math.floor(lv) + (1 if hash2(x + 31, y + 17, seed + 7) < frac else 0)
            c.put(x, y, stone(lv))
    return c


def overlay(c, name, ox=0, oy=0):
    c.blit(pa.from_ascii(GRIDS[name]), ox, oy)
    return c


def floor_cracked():
    c = floor_base(11)
    return overlay(c, "crack_floor")


def floor_mossy():
    c = floor_base(12)
    for y in range(N):
        for x in range(N):
            # moss grows from the lower-left corner outwards along the joints
            d = math.hypot(x - 3.5, y - 12.5)
            n = hash2(x, y, 99)
            joint = floor_slab(x, y) is None
            near_joint = joint or any(floor_slab(x + dx, y + dy) is None
                                      for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if joint and d < 8.5 + n * 2:
                c.put(x, y, "n" if n > 0.45 else "m")
            elif near_joint and d < 6.5 + n * 2 and n > 0.3:
                c.put(x, y, "m" if n < 0.75 else "n")
            elif d < 3.5 and n > 0.55:
                c.put(x, y, "m")
    # a second small tuft in the upper right
    for (x, y, ch) in ((12, 6, "m"), (13, 7, "n"), (12, 7, "m"), (14, 7, "m"), (13, 6, "n"), (11, 7, "m")):
        c.put(x, y, ch)
    return c


def floor_stain():
    c = floor_base(13)
    cx, cy = 9.5, 10.0
    for y in range(N):
        for x in range(N):
            a = math.atan2(y - cy, x - cx)
            r = math.hypot((x - cx) * 1.0, (y - cy) * 1.25)
            rr = 3.2 + 0.7 * math.sin(a * 3 + 1) + 0.4 * math.sin(a * 5)
            if r < rr - 1.0:
                c.put(x, y, "b" if hash2(x, y, 5) > 0.25 else "r")
            elif r < rr:
                c.put(x, y, "c" if hash2(x, y, 6) > 0.5 else "b")
    c.put(4, 12, "b")
    c.put(13, 6, "b")
    c.put(8, 7, "c")
    return c


def floor_worn():
    c = floor_base(14, worn=True)
    # shallow pits and chips
    for (x, y) in ((5, 2), (9, 4), (2, 10), (11, 12), (12, 11), (6, 13)):
        c.put(x, y, "2")
    for (x, y) in ((6, 2), (10, 4), (3, 10), (12, 12)):
        c.put(x, y, "5")
    return c


def floor_grate():
    c = floor_base(15)
    return overlay(c, "grate")


# ---------------------------------------------------------------- walls
def cap_slab(x, y):
    x %= N
    y %= N
    if y in (7, 15):
        return None
    band, ly = (0, y) if y < 7 else (1, y - 8)
    seams = (5, 13) if band == 0 else (1, 9)
    if x in seams:
        return None
    if band == 0:
        sid, lx = (0, x - 6) if 6 <= x <= 12 else (1, (x - 14) % N)
    else:
        sid, lx = (2, x - 2) if 2 <= x <= 8 else (3, (x - 10) % N)
    return sid, lx, ly, 7, 7


CAP_TONE = {0: 4, 1: 4, 2: 3.6, 3: 4}


def cap_pixel(x, y, seed=3, dark=0.0):
    """Wall-top stone: flat tones with bevels and sparse grit (no dither, so the
    repeat of neighbouring cells does not show as a pattern)."""
    s = cap_slab(x, y)
    if s is None:
        return stone(2 - dark)
    sid, lx, ly, w, h = s
    lv = CAP_TONE[sid] - dark
    if ly == 0 or lx == 0:
        lv += 1
    if ly == h - 1 or lx == w - 1:
        lv -= 1
    if (lx in (0, w - 1)) and (ly in (0, h - 1)):
        lv = 3 - dark
    n = hash2(x % N, y % N, seed + sid)
    if n < 0.06:
        lv -= 1
    elif n > 0.97:
        lv += 1
    return stone(round(lv))


def wall_top():
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            c.put(x, y, cap_pixel(x, y))
    return c


# Face rows: 4 rim, 5 under-rim shadow, brick courses 6-8, 10-12, 14-15 with mortar 9, 13.
COURSES = [(6, 8, (3, 11)), (10, 12, (7, 15)), (14, 15, (3, 11))]


def brick_at(x, y):
    for ci, (y0, y1, seams) in enumerate(COURSES):
        if y0 <= y <= y1:
            if x in seams:
                return None
            a, b = seams
            bid = 0 if a < x < b else 1
            lx = (x - a - 1) % N
            return ci, bid, lx, y - y0, y1 - y0 + 1
    return None


def wall_face(c, seed, ramp=RAMP, shift=0.0, dark_rim=False):
    """Paint cap rows 0-3, lit rim row 4, and the brick face rows 5-15."""
    for y in range(4):
        for x in range(N):
            c.put(x, y, cap_pixel(x, y))
    for x in range(N):
        c.put(x, 4, "6" if hash2(x, 4, seed) > 0.18 else "5")
        c.put(x, 5, "1")
    top = len(ramp) - 1
    for y in range(6, N):
        for x in range(N):
            b = brick_at(x, y)
            if b is None:
                c.put(x, y, "1" if y < 15 else "0")
                continue
            ci, bid, lx, ly, h = b
            lv = 3.6 + shift - ci * 0.45 + (hash2(ci, bid, seed) - 0.5) * 0.9
            if ly == 0:
                lv += 1.0
            if ly == h - 1:
                lv -= 0.8
            if lx == 0:
                lv += 0.4
            if lx == 6:
                lv -= 0.5
            n = hash2(x, y, seed + 50)
            if n < 0.1:
                lv -= 1
            elif n > 0.94:
                lv += 1
            if y == 15:
                lv -= 1.2     # contact shadow with the floor
            frac = lv - math.floor(lv)
            lv = math.floor(lv) + (1 if hash2(x + 3, y + 13, seed + 2) < frac else 0)
            c.put(x, y, ramp[max(0, min(top, int(lv)))])
    return c


def wall_n(i):
    c = wall_face(Canvas(N, N), seed=20 + i)
    if i == 2:
        overlay(c, "wall_damage")
    elif i == 3:
        overlay(c, "banner")
    elif i == 4:
        overlay(c, "chains")
    return c


def wall_break(i):
    c = Canvas(N, N)
    wall_face(c, seed=40 + i, ramp=CLAY, shift=0.4)
    return overlay(c, "break_%d" % i)


def wall_rubble():
    c = floor_base(16)
    return overlay(c, "rubble")


def wall_hard():
    c = Canvas(N, N)
    for y in range(4):
        for x in range(N):
            c.put(x, y, cap_pixel(x, y, seed=7, dark=0.8))
    for y in range(4, N):
        for x in range(N):
            # large dark ashlar blocks
            by = 0 if y < 10 else 1
            seam = (3, 12) if by == 0 else (0,)
            if y in (4, 5, 10) or (x in seam):
                ch = "0"
            else:
                lv = 1.7 + (0.5 if by == 0 else 0) + (hash2(x, y, 61) - 0.5) * 1.1
                if y in (6, 12):
                    lv += 0.8
                if y == 15:
                    lv -= 1
                ch = stone(round(lv))
            c.put(x, y, ch)
    return overlay(c, "hard")


def start_rune():
    c = floor_base(17)
    glow = pa.PAL["v"][:3]
    for y in range(N):
        for x in range(N):
            r = math.hypot(x - 7.5, y - 7.5)
            if r < 8.2:
                a = int(70 * max(0.0, 1 - abs(r - 6.5) / 3.0)) + (25 if r < 4.5 else 0)
                c.set(x, y, glow + (a,))
            if 6.3 <= r < 7.3:
                c.put(x, y, "x" if hash2(x, y, 81) > 0.7 else "v")
            elif 4.0 <= r < 4.8:
                c.put(x, y, "u" if hash2(x, y, 82) > 0.35 else "v")
    return overlay(c, "rune")


def shadow_edge():
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            t = 1.0 - (y + 0.5) / N
            a = 215 * t ** 1.5
            a += (hash2(x, y, 77) - 0.5) * 18
            c.put(x, y, (5, 5, 10, max(0, min(255, int(a)))))
    return c


def void():
    return Canvas(N, N, pa.PAL["0"])


def build():
    # 2 px gaps, edge pixels extruded 1 px into them so sampling never bleeds
    sh = pa.Sheet("dungeon", width=2 + 8 * 18, pad=2, extrude=True)
    floors = [floor_base(10), floor_cracked(), floor_mossy(), floor_stain(), floor_worn(), floor_grate()]
    for i, f in enumerate(floors, 1):
        sh.add("floor_%d" % i, f)
    for i in range(1, 5):
        sh.add("wall_%d" % i, wall_n(i))
    sh.add("wall_top", wall_top())
    sh.add("wall_break_1", wall_break(1))
    sh.add("wall_break_2", wall_break(2))
    sh.add("wall_rubble", wall_rubble())
    sh.add("wall_hard", wall_hard())
    sh.add("start_rune", start_rune())
    sh.add("shadow_edge", shadow_edge())
    sh.add("void", void())
    return sh
