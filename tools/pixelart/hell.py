"""Hell cells (16x16) and props: basalt floors, basalt and bone walls, lava channels, red light.

Readability first: the basalt floor is near-black violet, flat and low in contrast; wall tops
are a clearly lighter warm ash with a crisp ember-lit rim where a face begins; faces are
basalt columns ending in a black base, and the floor below a face gets a drop shadow. Lava
only ever appears as saturated orange and yellow, so that it always reads as a hazard: in the
walls as channels (solid), on the floor as the lava trap. Drawn by rule, periodic in 16 px.
"""
import math

import pa
from pa import Canvas, hash2
from warcamp import rgb, pick, dither, wall_tiles, standing, tile_sheet, glow, flames, cracks, FACE_PIVOT, \
    CAP, shadow as _shadow

N = 16
PREFIX = "hl"        # of every sprite name of this level
FIXTURE = "hl_lava_1"

BASALT = [(18, 14, 20), (24, 19, 26), (30, 24, 32), (37, 29, 38)]
ASH_TOP = [(72, 60, 62), (118, 102, 100), (152, 134, 128), (184, 166, 156)]
RIM = (232, 132, 76)
FACE = [(28, 20, 28), (44, 34, 44), (60, 48, 58), (80, 64, 74)]
BASE = (8, 5, 8)
BONE = [(96, 86, 70), (170, 158, 128), (222, 212, 178)]
EMBER = [(70, 22, 16), (120, 34, 18)]
LAVA = [(96, 20, 8), (196, 56, 12), (246, 120, 24), (255, 196, 64), (255, 240, 150)]
IRON = [(18, 16, 20), (46, 42, 50), (80, 76, 86)]


# ---------------------------------------------------------------- floor
def basalt(seed):
    """Basalt flags: large hexagonal-ish plates, hardly brighter than their joints."""
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            # plate joints on a skewed grid, periodic in 16
            jx = (x + (y // 8) * 4) % 8
            joint = jx == 0 or y % 8 == 0
            lv = 0.6 if joint else 2.0 + (hash2((x + (y // 8) * 4) // 8, y // 8, seed) - 0.5) * 0.8
            n = hash2(x, y, seed)
            if not joint and n < 0.06:
                lv -= 1
            c.put(x, y, pick(BASALT, dither(lv, x, y, seed)))
    return c


def basalt_cracked():
    """A crack with a dim ember glow deep inside: warm, but far darker than lava."""
    c = basalt(41)
    x = 3
    for y in range(2, 14):
        x += (1 if hash2(y, 0, 43) > 0.6 else (-1 if hash2(y, 1, 43) > 0.75 else 0))
        c.put(x, y, rgb(EMBER[1] if y % 3 else EMBER[0]))
        c.put(x + 1, y, rgb(BASALT[0]))
    return c


def ash():
    c = basalt(42)
    for y in range(N):
        for x in range(N):
            r = math.hypot(x - 10, (y - 6) * 1.3)
            if r < 4.5 and hash2(x, y, 44) > r / 6:
                c.put(x, y, rgb((44, 38, 42)))
    return c


def bone_shards():
    c = basalt(43)
    for (x, y, d) in ((3, 4, 1), (10, 11, -1), (12, 3, 1)):
        for t in range(3):
            c.put(x + t, y + (t * d) // 2, rgb(BONE[1] if t == 1 else BONE[0]))
    c.put(7, 8, rgb(BONE[0]))
    return c


def scorched():
    c = basalt(44)
    for y in range(N):
        for x in range(N):
            r = math.hypot(x - 7.5, y - 8)
            if r < 5 and hash2(x, y, 45) > 0.35:
                c.put(x, y, rgb(BASALT[0]))
    return c


def floor_grate():
    """Iron grate over a dim red depth; the gas vents of this level stand on it."""
    c = basalt(45)
    for y in range(3, 13):
        for x in range(3, 13):
            if x in (3, 12) or y in (3, 12):
                c.put(x, y, rgb(IRON[2] if y == 3 or x == 3 else IRON[1]))
            elif x % 3 == 0:
                c.put(x, y, rgb(IRON[1]))
            else:
                c.put(x, y, rgb(EMBER[0] if hash2(x, y, 46) > 0.5 else BASE))
    return c


# ---------------------------------------------------------------- walls
def ash_top(x, y, seed=5):
    """Wall tops: ash-grey slabs, lighter and warmer than any floor, with grit."""
    x %= N
    y %= N
    seam = y in (7, 15) or x == (3 if y < 8 else 11)
    if seam:
        return rgb(ASH_TOP[0])
    lv = 2.0
    ly = y % 8
    if ly == 0:
        lv += 1
    if ly == 6:
        lv -= 1
    n = hash2(x, y, seed)
    if n < 0.07:
        lv -= 1
    elif n > 0.95:
        lv += 1
    return pick(ASH_TOP, lv)


def wall_top():
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            c.put(x, y, ash_top(x, y))
    return c


def cap_and_rim(c):
    for y in range(4):
        for x in range(N):
            c.put(x, y, ash_top(x, y + 8))
    for x in range(N):
        c.put(x, 4, rgb(RIM) if hash2(x, 4, 6) > 0.15 else rgb(LAVA[2]))
        c.put(x, 5, rgb(FACE[0]))


def columns_face(c, seed):
    """Basalt columns 5 px wide, lit on the left, ending in a black base."""
    for y in range(6, N):
        for x in range(N):
            lx = (x + 1) % 5
            if lx == 4:
                ch = FACE[0]
            elif lx == 0:
                ch = FACE[3] if hash2(x, y, seed) > 0.3 else FACE[2]
            else:
                ch = FACE[2] if hash2(x, y, seed + 1) > 0.75 else FACE[1]
            if y in (9, 12) and hash2(x // 5, y, seed) > 0.55:
                ch = FACE[0]     # the column's own joints
            if y >= 14:
                ch = BASE if y == 15 else FACE[0]
            c.put(x, y, rgb(ch))


def wall(seed):
    c = Canvas(N, N)
    cap_and_rim(c)
    columns_face(c, seed)
    return c


def skull(c, ox, oy):
    for (x, y) in ((1, 0), (2, 0), (3, 0), (0, 1), (1, 1), (2, 1), (3, 1), (4, 1), (0, 2), (2, 2), (4, 2),
                   (1, 3), (2, 3), (3, 3)):
        c.put(ox + x, oy + y, rgb(BONE[2] if y < 2 and x < 3 else BONE[1]))
    for (x, y) in ((1, 2), (3, 2)):
        c.put(ox + x, oy + y, rgb(BASE))
    c.put(ox + 2, oy + 4, rgb(BONE[0]))


def wall_bones():
    c = wall(51)
    for (x, y) in ((1, 7), (10, 6), (6, 10)):
        skull(c, x, y)
    for x in range(2, 14):
        if hash2(x, 13, 52) > 0.5:
            c.put(x, 13, rgb(BONE[0]))
    return c


def wall_seam():
    """A fault in the basalt with ember light behind it: dull red, never lava-bright."""
    c = wall(53)
    x = 8
    for y in range(6, 14):
        x += 1 if hash2(y, 2, 54) > 0.6 else (-1 if hash2(y, 3, 54) > 0.7 else 0)
        c.put(x, y, rgb(EMBER[1]))
        c.put(x + 1, y, rgb(EMBER[0]))
    return c


def wall_chains():
    c = wall(55)
    for x0 in (4, 11):
        for y in range(6, 14):
            c.put(x0, y, rgb(IRON[2] if y % 2 else IRON[1]))
        c.put(x0 - 1, 13, rgb(IRON[1]))
        c.put(x0 + 1, 13, rgb(IRON[1]))
    return c


def wall_niche():
    """A niche with a skull on a ledge."""
    c = wall(56)
    for y in range(7, 13):
        for x in range(5, 11):
            c.put(x, y, rgb(BASE))
    skull(c, 6, 8)
    for x in range(4, 12):
        c.put(x, 13, rgb(FACE[3]))
    return c


def lava(seed, flow=0):
    """A lava channel seen from above: crusted banks, bright moving core. Solid, like a wall."""
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            bank = min(y, 15 - y)
            w = math.sin((x + flow) * math.pi / 4 + seed) * 0.8 + math.sin((x * 2 - y) * math.pi / 8) * 0.5
            if bank <= 1:
                ch = ASH_TOP[0] if bank == 0 else LAVA[0]
            else:
                lv = 1.6 + (bank - 2) * 0.45 + w
                ch = LAVA[max(1, min(4, int(dither(lv, x, y, int(seed * 10)))))]
            c.put(x, y, rgb(ch))
    return c


def start_mark():
    """Where the run begins: a rune of pale blue fire on the basalt, glowing like the castle's and
    the camp's (a halo, a bright ring and a bar), so it stands out from the dark ground."""
    c = basalt(47)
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


def shadow():
    return _shadow()


# ---------------------------------------------------------------- props
def hellfire(i):
    """A bone-ringed fire pit; three frames. Lights the floor red."""
    c = Canvas(16, 16)
    glow(c, LAVA[2], 6)
    for x in range(3, 13):
        c.put(x, 12, rgb(BONE[1] if x % 3 else BONE[2]))
        c.put(x, 13, rgb(BONE[0]))
    flames(c, [(4, 6, 3), (5, 4, 5), (3, 5, 4)][i - 1], 12, (LAVA[4], LAVA[3], LAVA[2]))
    for x in range(4, 12):
        c.put(x, 14, (0, 0, 0, 100))
    return c


def brimstone():
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            r = math.hypot(x - 7.5, (y - 10) * 1.4)
            if r < 5.5:
                ch = (62, 30, 28) if hash2(x, y, 61) > 0.3 else (40, 22, 24)
                if r < 2.6 and hash2(x, y, 62) > 0.35:
                    ch = LAVA[2]
                if x + y < 14 and r > 4.2:
                    ch = (92, 52, 42)
                c.put(x, y, rgb(ch))
    for x in range(3, 13):
        c.put(x, 15, (0, 0, 0, 100))
    return c


def bone_pile():
    c = Canvas(16, 16)
    for (x0, y0, x1, y1) in ((2, 12, 12, 10), (4, 9, 13, 13), (3, 13, 10, 14)):
        n = max(abs(x1 - x0), abs(y1 - y0))
        for t in range(n + 1):
            x = round(x0 + (x1 - x0) * t / n)
            y = round(y0 + (y1 - y0) * t / n)
            c.put(x, y, rgb(BONE[1]))
            c.put(x, y + 1, rgb(BONE[0]))
        c.put(x0, y0 - 1, rgb(BONE[2]))
        c.put(x1, y1 - 1, rgb(BONE[2]))
    skull(c, 6, 5)
    for x in range(2, 14):
        c.put(x, 15, (0, 0, 0, 90))
    return c


def skull_pike():
    c = Canvas(16, 16)
    for y in range(5, 16):
        c.put(7, y, rgb(IRON[2]))
        c.put(8, y, rgb(IRON[1]))
    skull(c, 5, 1)
    for x in range(5, 11):
        c.put(x, 15, (0, 0, 0, 100))
    return c


def ribcage():
    c = Canvas(16, 16)
    for x in range(3, 14):
        c.put(x, 9, rgb(BONE[1]))
    for k, x in enumerate((4, 6, 8, 10, 12)):
        for y in range(5 + abs(k - 2), 14 - abs(k - 2) // 2):
            c.put(x, y, rgb(BONE[2] if y < 9 else BONE[0]))
    for x in range(3, 14):
        c.put(x, 15, (0, 0, 0, 80))
    return c


def bone_wall(i):
    """Hell's breakable wall: stacked bones and skulls, ivory against the dark basalt;
    i = 1 whole, 2 cracked, 3 about to fall."""
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            if y < CAP:
                ch = BONE[1] if hash2(x, y, 91) > 0.35 else BONE[0]
            elif y == N - 1:
                ch = BASE
            else:
                row = (y - CAP - 1) // 3
                lx = (x + row * 2) % 6
                ch = BONE[2] if lx in (1, 2) else (BONE[1] if lx in (0, 3, 4) else BONE[0])
                if (y - CAP - 1) % 3 == 2:
                    ch = (52, 40, 36)
            c.put(x, y, rgb(ch))
    for (x, y) in ((3, 6), (10, 9)):
        skull(c, x, y)
    cracks(c, i, rgb(BASE), rgb(BONE[2]))
    return standing(c, rgb(BASE), rgb(RIM))


def basalt_block():
    """A basalt column standing alone on the floor (Hell's unbreakable wall)."""
    return standing(wall(57), rgb(BASE), rgb(RIM))


def cells():
    """The map tiles, in sheet order."""
    out = [("hl_floor_1", basalt(40)), ("hl_floor_2", basalt_cracked()), ("hl_floor_3", ash()),
           ("hl_floor_4", bone_shards()), ("hl_floor_5", scorched()), ("hl_floor_6", floor_grate()),
           ("hl_wall_2", wall_bones()), ("hl_wall_3", wall_seam()), ("hl_wall_4", wall_chains()),
           ("hl_wall_5", wall_niche())]
    out += wall_tiles("hl_wall", wall_top, lambda: wall(50), rgb(BASE), rgb(RIM), rgb(FACE[0]))
    out += [("hl_lava_1", lava(1.0)), ("hl_lava_2", lava(2.5, flow=3)), ("hl_shadow", shadow())]
    return out


def build():
    return tile_sheet("hell", cells())


def build_props():
    sh = pa.Sheet("hell_props", width=2 + 8 * 18, pad=2)
    sh.add("hl_start", start_mark())
    for i in (1, 2, 3):
        sh.add("hl_break_%d" % i, bone_wall(i), FACE_PIVOT)
    sh.add("hl_block", basalt_block(), FACE_PIVOT)
    for i in (1, 2, 3):
        sh.add("hellfire_%d" % i, hellfire(i))
    sh.add("brimstone", brimstone())
    sh.add("bone_pile", bone_pile())
    sh.add("skull_pike", skull_pike())
    sh.add("ribcage", ribcage())
    return sh
