"""DarkCastle dungeon cells (16x16): stone floors, walls, breakables, rune, shadow, void.

Stone surfaces are procedural (fixed seeds, periodic in 16 so cells tile);
hand-placed details (cracks, banner, chains, rune) are ASCII overlays in dungeon.txt.
"""
import math
import os
import sys

import pa
from pa import Canvas, hash2

sys.path.insert(0, os.path.join(pa.HERE, "..", "chunks"))
import make_chunks  # noqa: E402  (which wall tiles the maps can ask for)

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


SLAB_TONE = {0: "2", 1: "7", 2: "2", 3: "2"}


def floor_base(seed, worn=False):
    """Flat flagstones in the floor's low band: slabs of stone 2 (one in four a shade lighter),
    joints of stone 1, sparse specks; no bevels, so nothing on the floor looks raised."""
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            s = floor_slab(x, y)
            if s is None:
                # mortar: deeper where joints cross
                cross = floor_slab(x, y - 1) is None or floor_slab(x - 1, y) is None
                ch = "0" if (cross and hash2(x, y, seed) < 0.35) else "1"
                c.put(x, y, ch)
                continue
            sid, lx, ly, w, h = s
            ch = SLAB_TONE[sid] if not worn else "7"
            if (lx in (0, w - 1)) and (ly in (0, h - 1)):
                ch = "1" if not worn else "2"      # rounded slab corners
            n = hash2(x, y, seed)
            if n < 0.07:
                ch = "1"
            elif n > 0.975:
                ch = "3"
            c.put(x, y, ch)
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
# Wall cells are chosen by their neighbours when the chunk maps are written: a wall with open
# floor below shows its face, any other wall its top. Flags name the sides that need a rim:
#   n, e, w  open floor to the north, east or west
#   a, b     inner corner: open floor only diagonally to the north-east (a) or north-west (b)
#   r, l     (tops only) the east (r) or west (l) neighbour is a face, so the top's edge beside
#            that face's bricks gets the rim
CAP = 4            # rows of wall top at the head of a face
SHADOW = (150, 96, 52, 20)   # drop shadow cast on the floor below a face, row by row


def top_seam(x, y):
    """Faint joints of large dressed blocks on the wall tops (periodic in 16, offset per row)."""
    x %= N
    y %= N
    if y in (5, 13):
        return True
    band = 0 if 5 < y < 13 else 1
    return x == (2 if band == 0 else 10)


# The colours of a level's walls (palette chars). Another level's tile set passes its own.
DARKCASTLE_WALLS = dict(top="5", top_shade="8", grit="6", rim="9", outline="0", under="1",
                        bricks="1234566", base="0")


def top_pixel(x, y, seed=3, style=DARKCASTLE_WALLS):
    """Wall-top stone: one flat light tone, faint block joints and sparse grit, so a run of tops
    reads as one surface of masonry."""
    n = hash2(x % N, y % N, seed)
    if top_seam(x, y):
        return style["top_shade"] if n > 0.2 else style["top"]
    if n < 0.05:
        return style["top_shade"]
    if n > 0.985:
        return style["grit"]
    return style["top"]


def rim(c, flags, rows, style=DARKCASTLE_WALLS):
    """Outline and highlight along the open sides, over rows [rows)."""
    y0, y1 = rows
    out, hi = style["outline"], style["rim"]
    if "n" in flags:
        for x in range(N):
            c.put(x, y0, out)
            c.put(x, y0 + 1, hi)
    for side, xo, xi in (("e", 15, 14), ("w", 0, 1)):
        if side in flags:
            for y in range(y0, y1):
                c.put(xo, y, out)
                if y > y0 or "n" not in flags:
                    c.put(xi, y, hi)
            if "n" in flags:
                c.put(xi, y0 + 1, hi)
    for corner, xo, xi in (("a", 15, 14), ("b", 0, 1)):
        if corner in flags:
            c.put(xo, y0, out)
            c.put(xi, y0, hi)
            c.put(xo, y0 + 1, hi)


def top_tile(flags="", style=DARKCASTLE_WALLS):
    c = Canvas(N, N)
    for y in range(N):
        for x in range(N):
            c.put(x, y, top_pixel(x, y, style=style))
    rim(c, flags, (0, N), style)
    # beside a neighbour's face: the top's edge drops away below that face's cap
    for side, x in (("r", 15), ("l", 0)):
        if side in flags:
            for y in range(CAP - 1, N):
                c.put(x, y, style["rim"])
    return c


# Face rows below the cap: lit edge 3, shade 4, brick courses 5-7, 9-11, 13-14 with mortar 8
# and 12, near-black base 15.
COURSES = [(5, 7, (4, 12)), (9, 11, (0, 8)), (13, 14, (4, 12))]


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


def wall_face(c, seed, ramp=None, shift=0.0, flags="", style=DARKCASTLE_WALLS):
    """Paint the cap (rows 0-3, a wall top), its lit front edge, brick courses and a dark base.
    `ramp` is the brick ramp, dark to light (the style's bricks unless given)."""
    ramp = ramp or style["bricks"]
    for y in range(CAP):
        for x in range(N):
            c.put(x, y, top_pixel(x, y, style=style))
    for x in range(N):
        c.put(x, CAP - 1, style["rim"])
        c.put(x, CAP, style["under"])
    top = len(ramp) - 1
    for y in range(CAP + 1, N):
        for x in range(N):
            b = brick_at(x, y)
            if y == N - 1:
                c.put(x, y, style["base"])
                continue
            if b is None:
                c.put(x, y, ramp[1])
                continue
            ci, bid, lx, ly, h = b
            lv = 3.2 + shift + (hash2(ci, bid, seed) - 0.5) * 0.8
            if ly == 0:
                lv += 1.0
            if ly == h - 1:
                lv -= 0.7
            n = hash2(x, y, seed + 50)
            if n < 0.08:
                lv -= 1
            frac = lv - math.floor(lv)
            lv = math.floor(lv) + (1 if hash2(x + 3, y + 13, seed + 2) < frac else 0)
            c.put(x, y, ramp[max(0, min(top, int(lv)))])
    rim(c, flags, (0, CAP), style)
    # a face that ends at open floor shows a dark vertical end
    for side, xo, xi in (("e", 15, 14), ("w", 0, 1)):
        if side in flags:
            for y in range(CAP, N):
                c.put(xo, y, style["outline"])
                if CAP < y < N - 1:
                    c.put(xi, y, ramp[1])
    return c


def with_shadow(c):
    """The face cell plus the shadow it casts on the floor below: a 16x20 sprite whose top 16
    rows are the cell (pivot at the cell's centre)."""
    out = Canvas(N, N + len(SHADOW))
    out.blit(c, 0, 0)
    for i, a in enumerate(SHADOW):
        for x in range(N):
            jitter = int((hash2(x, i, 78) - 0.5) * 12)
            out.put(x, N + i, (5, 5, 10, max(0, a + jitter)))
    return out


FACE_PIVOT = (0.5, 1 - (N / 2) / (N + len(SHADOW)))


def wall_n(i):
    c = wall_face(Canvas(N, N), seed=20 + i)
    if i == 2:
        overlay(c, "wall_damage")
    elif i == 3:
        overlay(c, "banner")
    elif i == 4:
        overlay(c, "chains")
    return with_shadow(c)


def add_wall_tiles(sh, style=DARKCASTLE_WALLS, top="wall_top", face="wall_face", seed=21):
    """Adds every wall top and every face that ends at open floor that the chunk maps may ask
    for (make_chunks.all_wall_tiles), drawn in `style`. The plain faces are the level's own."""
    for name in make_chunks.all_wall_tiles(top, face, plain_face=None):
        if name.startswith(face + "_"):
            flags = name[len(face) + 1:]
            sh.add(name, with_shadow(wall_face(Canvas(N, N), seed=seed, flags=flags, style=style)), FACE_PIVOT)
        else:
            sh.add(name, top_tile(name[len(top) + 1:], style))


def wall_block(style=DARKCASTLE_WALLS, seed=30):
    """A wall cell standing alone on the floor: rims on every side, a face, and its shadow."""
    return with_shadow(wall_face(Canvas(N, N), seed=seed, flags="new", style=style))


# Breakable walls: clay brick, one look per hit taken (whole, cracked, crumbling).
CLAY = "bbcddee"


def wall_break(i):
    c = wall_face(Canvas(N, N), seed=40, ramp=CLAY, shift=0.3, flags="new")
    if i >= 2:
        overlay(c, "crack_1")
    if i >= 3:
        overlay(c, "crack_2")
    return with_shadow(c)


def wall_rubble():
    c = floor_base(16)
    return overlay(c, "rubble")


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


def void():
    return Canvas(N, N, pa.PAL["0"])


def editor_sheet(cells):
    """The chunk maps' tileset image for the Tiled editor: the cell of every map tile (a wall
    face without the shadow that hangs below it), in the maps' tile order, in whole rows."""
    cols, step = make_chunks.EDITOR_COLUMNS, N + 2
    names = make_chunks.TILES
    assert len(names) % cols == 0, "the editor sheet's rows must be whole"
    out = Canvas(2 + cols * step, 2 + len(names) // cols * step)
    for i, name in enumerate(names):
        c = cells[name]
        x0, y0 = 2 + i % cols * step, 2 + i // cols * step
        for y in range(N):
            for x in range(N):
                out.put(x0 + x, y0 + y, c.px[y][x])
    return out


def build():
    # 2 px gaps, edge pixels extruded 1 px into them so sampling never bleeds
    sh = pa.Sheet("dungeon", width=2 + 8 * 18, pad=2, extrude=True)
    floors = [floor_base(10), floor_cracked(), floor_mossy(), floor_stain(), floor_worn(), floor_grate()]
    for i, f in enumerate(floors, 1):
        sh.add("floor_%d" % i, f)
    for i in range(1, 5):
        sh.add("wall_%d" % i, wall_n(i), FACE_PIVOT)
    add_wall_tiles(sh)
    sh.add("wall_block", wall_block(), FACE_PIVOT)
    for i in range(1, 4):
        sh.add("wall_break_%d" % i, wall_break(i), FACE_PIVOT)
    sh.add("wall_rubble", wall_rubble())
    sh.add("start_rune", start_rune())
    sh.add("void", void())
    return sh
