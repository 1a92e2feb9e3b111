"""Knight sheet: idle, run, attack and hit frames, built from the parts in knight.txt.

Idle/run/hit frames are 16x20 with the feet at pivot (0.5, 0.1). Attack frames are
32x24 with the same body placed at (8, 4), so their pivot (0.5, 2/24) lands on the
same foot point and the frames line up.
"""
import math
import os

import pa
from pa import Canvas

GRIDS = pa.load_ascii_file(os.path.join(pa.HERE, "knight.txt"))
BODY_PIVOT = (0.5, 0.1)
ATTACK_W, ATTACK_H, AX, AY = 32, 24, 8, 4
ATTACK_PIVOT = (0.5, 2 / 24)


def part(name):
    return pa.from_ascii(GRIDS[name])


def body(legs="legs_idle", bob=0, sword=True, sx=0, lean=0, plume=False):
    c = Canvas(16, 20)
    c.blit(part(legs), 0, 14)
    up = part("upper")
    if plume:
        # the plume's tail lifts and sways
        for y in range(4):
            for x in range(6):
                up.put(x, y, pa.CLEAR)
        up.blit(part("plume_sway"), 0, 0)
    c.blit(up, lean, bob)
    if sword:
        c.blit(part("sword_idle"), lean + sx, bob)
        c.blit(part("arm_down"), lean + sx, bob)
    return c


def line(x0, y0, x1, y1):
    n = max(1, int(round(max(abs(x1 - x0), abs(y1 - y0)))))
    return [(int(round(x0 + (x1 - x0) * t / n)), int(round(y0 + (y1 - y0) * t / n))) for t in range(n + 1)]


def draw_sword(c, hx, hy, ang, length=8):
    """Sword held at (hx, hy), blade pointing at angle ang (degrees, 0 = right, 90 = up)."""
    a = math.radians(ang)
    dx, dy = math.cos(a), -math.sin(a)
    px, py = -dy, dx
    # pommel behind the hand
    c.put(int(round(hx - dx * 2)), int(round(hy - dy * 2)), "h")
    blade = line(hx + dx * 2, hy + dy * 2, hx + dx * (length + 1), hy + dy * (length + 1))
    # shaded edge: right of a steep blade, under a flat one
    off = (1, 0) if abs(dy) > abs(dx) * 1.5 else (0, 1)
    for (x, y) in blade[:-1]:
        c.put(x + off[0], y + off[1], "6")
    for (x, y) in blade:
        c.put(x, y, "w")
    gx, gy = hx + dx * 1.2, hy + dy * 1.2
    for s, ch in ((-1.5, "e"), (-0.5, "h"), (0.5, "h"), (1.5, "e")):
        c.put(int(round(gx + px * s)), int(round(gy + py * s)), ch)
    c.put(int(round(hx)), int(round(hy)), "6")
    c.put(int(round(hx - dx)), int(round(hy - dy)), "5")


def draw_arm(c, sx, sy, hx, hy):
    for (x, y) in line(sx, sy, hx, hy):
        c.put(x, y, "5")
        c.put(x, y + 1, "4")
    c.put(sx, sy, "6")


def draw_arc(c, cx, cy, r0, r1, a_from, a_to, fade=1.0):
    """Sword trail: a crescent from angle a_from to a_to (degrees), brightest at a_to."""
    core = pa.PAL["w"][:3]
    edge = pa.PAL["x"][:3]
    for y in range(c.h):
        for x in range(c.w):
            r = math.hypot(x + 0.5 - cx, -(y + 0.5 - cy))
            if not (r0 <= r <= r1):
                continue
            ang = math.degrees(math.atan2(-(y + 0.5 - cy), x + 0.5 - cx))
            lo, hi = min(a_from, a_to), max(a_from, a_to)
            # bring ang into the arc's range
            while ang < lo - 180:
                ang += 360
            while ang > hi + 180:
                ang -= 360
            if not (lo <= ang <= hi):
                continue
            t = (ang - a_from) / (a_to - a_from)      # 0 at the start, 1 at the blade
            outer = (r - r0) / (r1 - r0)
            # crescent: thicker near the blade, thin at the tail
            if outer < 1 - (0.25 + 0.75 * t):
                continue
            alpha = int((50 + 140 * t) * fade)
            col = core if outer > 0.55 else edge
            c.set(x, y, col + (alpha,))


# Swing poses: (blade angle, trail start angle or None). The blade points away
# from the shoulder, so the trail (centred on the shoulder) runs along its path.
SWING = {1: (150, None), 2: (45, 160), 3: (-15, 115), 4: (-55, 15)}
# Wind-up: the hand is raised above the helm instead of out along the blade.
HAND = {1: (1, -7)}


def attack(i):
    c = Canvas(ATTACK_W, ATTACK_H)
    if i == 5:
        c.blit(body(), AX, AY)
        return c
    ang, trail = SWING[i]
    lean = {1: -1, 2: 0, 3: 1, 4: 1}[i]
    sx, sy = AX + 11 + lean, AY + 9
    if trail is not None:
        fade = 0.55 if i == 4 else 1.0
        draw_arc(c, sx, sy, 6.0, 13.0, trail, ang + (7 if trail > ang else -7), fade)
    c.blit(body(sword=False), AX + lean, AY)
    a = math.radians(ang)
    hx, hy = int(round(sx + 4 * math.cos(a))), int(round(sy - 4 * math.sin(a)))
    if i in HAND:
        hx, hy = sx + HAND[i][0], sy + HAND[i][1]
    draw_arm(c, sx, sy, hx, hy)
    draw_sword(c, hx, hy, ang)
    return c


HIT_FLASH = {"1": "5", "2": "6", "3": "6", "4": "w", "5": "w", "6": "w", "w": "w",
             "r": "s", "s": "t", "t": "w", "b": "6", "c": "6", "d": "w", "e": "w",
             "h": "w", "i": "w", "0": "5"}
HIT_RED = {"1": "r", "2": "r", "3": "r", "4": "s", "5": "s", "6": "t", "w": "t",
           "r": "r", "s": "s", "t": "t", "b": "r", "c": "r", "d": "s", "e": "t",
           "h": "t", "i": "w", "0": "r"}


def recolour(c, table):
    inv = {v: k for k, v in pa.PAL.items() if k != "."}
    out = c.copy()
    for y in range(c.h):
        for x in range(c.w):
            ch = inv.get(c.px[y][x])
            if ch in table:
                out.px[y][x] = pa.PAL[table[ch]]
    return out


def build():
    sh = pa.Sheet("knight", width=128, pad=2)
    for i, bob in enumerate((0, 0, 1, 1), 1):
        sh.add("knight_idle_%d" % i, body(bob=bob, plume=i in (2, 3)), BODY_PIVOT)
    bobs = (0, 1, 0, 0, 1, 0)
    swing = (0, 0, -1, -1, 0, 0)
    for i in range(1, 7):
        sh.add("knight_run_%d" % i, body("legs_run_%d" % i, bob=bobs[i - 1], sx=swing[i - 1],
                                         plume=i % 3 != 1), BODY_PIVOT)
    for i in range(1, 6):
        sh.add("knight_attack_%d" % i, attack(i), ATTACK_PIVOT)
    recoil = body(lean=-1, sx=-1)
    sh.add("knight_hit_1", recolour(recoil, HIT_FLASH), BODY_PIVOT)
    sh.add("knight_hit_2", recolour(body(lean=-1, bob=1), HIT_RED), BODY_PIVOT)
    for _, cv, _ in sh.items:
        pa.outline(cv)      # the same dark outline as the enemies
    return sh
