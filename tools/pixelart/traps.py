"""Traps sheet: floor spikes, lava, a cracking pit, gas cloud and the mimic chest.

Spikes, lava and pit are whole 16x16 floor cells (the spikes and the pit sit on
the dungeon's flagstones) so they replace a floor cell; lava tiles with itself and
its four frames loop. The gas cloud is translucent. The mimic is the props chest
with teeth, eyes and a tongue.
"""
import math
import os

import dungeon
import pa
import props
from pa import Canvas, hash2

TAU = 2 * math.pi
HOLES = [(3, 4), (8, 4), (13, 4), (5, 8), (10, 8), (3, 12), (8, 12), (13, 12)]


def spike(i):
    """i = 1 retracted .. 4 fully out."""
    c = dungeon.floor_base(21)
    # iron plate inside a warning frame of amber and black stripes, so it reads as a trap even
    # while the spikes are down
    for y in range(1, 15):
        for x in range(1, 15):
            if x in (1, 14) or y in (1, 14):
                ch = "h" if ((x + y) // 2) % 2 == 0 else "0"
            elif x == 2 or y == 2:
                ch = "4"
            elif x == 13 or y == 13:
                ch = "1"
            else:
                ch = "3" if hash2(x, y, 23) > 0.12 else "2"
            c.put(x, y, ch)
    for (rx, ry) in ((2, 2), (13, 2), (2, 13), (13, 13)):
        c.put(rx, ry, "5")
    height = (0, 1, 3, 5)[i - 1]
    for (hx, hy) in HOLES:
        c.put(hx - 1, hy, "0")
        c.put(hx, hy, "0")
        c.put(hx - 1, hy + 1, "1")
        c.put(hx, hy + 1, "1")
    for (hx, hy) in HOLES:
        if not height:
            continue
        # shadow cast to the lower right, then the spike: lit left face, dark right face
        for k in range(height):
            c.set(hx + 1, hy - k + 1, "k")
        for k in range(height):
            y = hy - k
            tip = k == height - 1
            c.put(hx - 1, y, "w" if tip else "6")
            if not tip:
                c.put(hx, y, "5" if k < height - 2 or height < 3 else "6")
            else:
                c.put(hx, y, "6" if height > 1 else "5")
        if height >= 3:
            c.put(hx - 1, hy - height, "w")
    if i == 4:
        # a glint on the tips
        for (hx, hy) in HOLES[::3]:
            c.put(hx - 1, hy - 6, "w")
    return c


def lava(i):
    c = Canvas(16, 16)
    ph = (i - 1) / 4.0
    for y in range(16):
        for x in range(16):
            # two waves periodic in 16 px and in 4 frames, so the tile loops in space and time
            v = (math.sin(TAU * (x / 16 + ph)) + math.sin(TAU * (y / 16 * 2 - ph))
                 + 0.8 * math.sin(TAU * ((x + y) / 16 - ph * 2))
                 + 0.6 * math.sin(TAU * ((x - 2 * y) / 16 + ph)))
            v += 0.25 * (hash2(x, y, 33) - 0.5)
            ch = "r" if v < -1.5 else "f" if v < -0.3 else "g" if v < 1.1 else "h" if v < 2.0 else "i"
            c.put(x, y, ch)
    # a bubble that swells and pops over the loop
    for (bx, by, off) in ((4, 5, 0), (11, 11, 2)):
        st = (i - 1 + off) % 4
        if st == 0:
            c.put(bx, by, "h")
        elif st == 1:
            for (dx, dy) in ((0, 0), (1, 0), (0, 1), (1, 1)):
                c.put(bx + dx, by + dy, "i")
            c.put(bx, by, "w")
        elif st == 2:
            for dy in range(-1, 3):
                for dx in range(-1, 3):
                    if abs(dx - 0.5) + abs(dy - 0.5) <= 2:
                        c.put(bx + dx, by + dy, "i" if (dx, dy) != (0, 0) else "w")
            c.put(bx - 1, by - 1, "h")
        else:
            for (dx, dy) in ((-2, 0), (3, 1), (0, -2), (1, 3), (-1, 2), (2, -1)):
                c.put(bx + dx, by + dy, "i")
            c.put(bx, by, "f")
            c.put(bx + 1, by + 1, "f")
    return c


CRACKS = {
    1: [[(8, 8), (6, 6), (5, 3)], [(8, 8), (11, 7), (13, 4)], [(8, 8), (9, 11), (7, 14)],
        [(8, 8), (4, 10)]],
}


def pit(i):
    c = dungeon.floor_base(22)
    cx, cy = 8, 8
    if i == 1:
        for path in CRACKS[1]:
            for (a, b) in zip(path, path[1:]):
                for (x, y) in dungeon_line(a, b):
                    c.put(x, y, "0")
                    c.put(x, y + 1, "6")      # the lip below the crack catches the light
        c.put(cx, cy, "0")
        return c
    r = 4.2 if i == 2 else 6.6
    hole = set()
    for y in range(16):
        for x in range(16):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            ang = math.atan2(dy, dx)
            jag = 0.7 * math.sin(ang * 5 + 1) + 0.45 * math.sin(ang * 9)
            if math.hypot(dx, dy) < r + jag:
                hole.add((x, y))
    for (x, y) in hole:
        # a void: black, but for the far (upper) inner wall just below the rim
        above = sum((x, y - k) not in hole for k in (1, 2))
        c.put(x, y, "0" if above == 0 else ("2" if (x, y - 1) not in hole else "1"))
    for y in range(16):
        for x in range(16):
            if (x, y) in hole:
                continue
            near = [(x + dx, y + dy) in hole for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            if any(near):
                # a crisp lit rim round the hole; the near (lower) lip brightest
                c.put(x, y, "9" if near[3] or y > cy else "6")
    if i == 2:
        for path in CRACKS[1]:
            for (x, y) in dungeon_line(path[1], path[-1]):
                if (x, y) not in hole:
                    c.put(x, y, "0")
                    if (x, y + 1) not in hole:
                        c.put(x, y + 1, "5")
    else:
        # loose chips falling in
        for (x, y) in ((7, 9), (10, 6), (6, 5)):
            c.put(x, y, "3")
    return c


def dungeon_line(a, b):
    (x0, y0), (x1, y1) = a, b
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(round(x0 + (x1 - x0) * t / n), round(y0 + (y1 - y0) * t / n)) for t in range(n + 1)]


GAS_BLOBS = [(12, 13, 7.0), (7, 14, 4.6), (17, 14, 4.6), (10, 8, 4.2), (15, 9, 4.0), (12, 18, 4.0)]


def gas(i):
    c = Canvas(24, 24)
    ph = (i - 1) / 4.0
    blobs = []
    for k, (bx, by, br) in enumerate(GAS_BLOBS):
        a = TAU * (ph + k / len(GAS_BLOBS))
        blobs.append((bx + 1.2 * math.cos(a), by + 1.0 * math.sin(a), br + 0.5 * math.sin(a + k)))
    dark, mid, light = pa.PAL["n"][:3], pa.PAL["l"][:3], pa.PAL["y"][:3]
    for y in range(24):
        for x in range(24):
            v = 0.0
            top = 0.0
            for (bx, by, br) in blobs:
                d = math.hypot(x + 0.5 - bx, y + 0.5 - by) / br
                if d < 1:
                    v = max(v, 1 - d)
                    top = max(top, (by - (y + 0.5)) / br * (1 - d))
            if v <= 0.02:
                continue
            v += 0.15 * (hash2(x, y, 60 + i) - 0.5)
            if v <= 0.05:
                continue
            rgb = light if top > 0.18 else mid if v > 0.3 else dark
            alpha = int(35 + 105 * min(1.0, v * 1.5))
            c.put(x, y, rgb + (alpha,))
    return c


def mimic_idle(peek):
    """The mimic at rest: the treasure chest itself (peek 0); it breathes now and then, the lid
    lifting a pixel off a dark slit (peek 1) in which teeth and an eye catch the light (peek 2).
    That breath is the tell a careful player can spot."""
    closed = props.chest("chest_closed")
    if peek == 0:
        return closed
    c = props.grid("chest_body")
    lid = props.grid("chest_closed")
    for y in range(lid.h):
        for x in range(lid.w):
            p = lid.px[y][x]
            if p[3] and y < 8:
                c.put(x, y - 1, p)
    for x in range(3, 13):
        c.put(x, 7, "0")
    for x in range(3, 13):
        # the hasp stays on the body: the lid's lower edge, then the slit above it
        c.put(x, 8, lid.px[8][x] if lid.px[8][x][3] else c.get(x, 8))
    if peek == 2:
        for x in (4, 6, 9, 11):
            c.put(x, 7, "w")
        c.put(7, 7, "t")
    return c


def mimic(state):
    """state 1..3 opening wider."""
    c = props.grid("chest_body")
    lid = props.grid("chest_open_%d" % state)
    # the lid rides higher on a mimic: jaws apart
    lift = (0, 1, 1, 0)[state]
    c2 = Canvas(16, 16)
    c2.blit(c, 0, 0)
    mouth_top, mouth_bot = (8, 9) if state == 1 else ((6, 9) if state == 2 else (4, 9))
    for y in range(mouth_top - lift, mouth_bot + 1):
        for x in range(3, 13):
            c2.put(x, y, "0" if y < mouth_bot else "r")
    for y in range(lid.h):
        for x in range(lid.w):
            p = lid.px[y][x]
            if p[3] and y < (7 if state == 1 else 5 if state == 2 else 4):
                c2.put(x, y - lift, p)
    lid_bottom = (7 if state == 1 else 5 if state == 2 else 4) - lift
    # upper fangs hang from the lid, lower ones stand on the body's rim
    for x in range(3, 13, 2):
        c2.put(x, lid_bottom, "w")
        if state >= 2:
            c2.put(x, lid_bottom + 1, "6" if x % 4 == 1 else ".")
    for x in range(4, 13, 2):
        c2.put(x, mouth_bot, "w")
        c2.put(x, mouth_bot - 1, "6") if state == 3 else None
    # eyes in the dark and a tongue
    if state >= 2:
        c2.put(5, lid_bottom + 2, "t")
        c2.put(10, lid_bottom + 2, "t")
    if state == 3:
        for (x, y, ch) in ((7, 8, "s"), (8, 8, "t"), (8, 9, "s"), (9, 9, "s"), (9, 10, "t"),
                           (9, 11, "s"), (10, 11, "r")):
            c2.put(x, y, ch)
    return c2


def build():
    sh = pa.Sheet("traps", width=128, pad=2)
    for i in range(1, 5):
        sh.add("spike_%d" % i, spike(i))
    for i in range(1, 5):
        sh.add("lava_%d" % i, lava(i))
    for i in range(1, 4):
        sh.add("pit_%d" % i, pit(i))
    for i in range(1, 5):
        sh.add("gas_%d" % i, gas(i))
    sh.add("mimic_closed", pa.outline(mimic_idle(0)))
    sh.add("mimic_breathe", pa.outline(mimic_idle(1)))
    sh.add("mimic_peek", pa.outline(mimic_idle(2)))
    for i in range(1, 4):
        sh.add("mimic_open_%d" % i, pa.outline(mimic(i)))
    return sh
