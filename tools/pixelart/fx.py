"""FX sheet: flash quad, glow dot, dust puffs and the wizard's fireball.

Everything here is drawn by rule. The flash quad and the glow dot are pure white
so the renderer can tint them to any colour.
"""
import math

import pa
from pa import Canvas, hash2

WHITE = (255, 255, 255)


def white():
    return Canvas(8, 8, WHITE + (255,))


def glow_dot():
    c = Canvas(8, 8)
    for y in range(8):
        for x in range(8):
            r = math.hypot(x + 0.5 - 4, y + 0.5 - 4) / 4.0
            if r < 1:
                c.put(x, y, WHITE + (int(255 * (1 - r) ** 1.5 + 0.5),))
    return c


# puff frames: (blob centres with radii, alpha), growing and thinning out
DUST = {
    1: ([(4.0, 5.2, 2.2), (2.4, 6.0, 1.5), (5.8, 5.8, 1.6)], 235),
    2: ([(4.0, 4.4, 2.8), (1.8, 5.4, 1.8), (6.2, 5.0, 1.8), (4.2, 2.2, 1.5)], 180),
    3: ([(3.6, 3.8, 2.2), (1.4, 4.8, 1.5), (6.5, 4.2, 1.5), (4.6, 1.6, 1.3), (5.2, 5.8, 1.3)], 110),
}


def dust(i):
    blobs, alpha = DUST[i]
    c = Canvas(8, 8)
    for y in range(8):
        for x in range(8):
            best = None
            for (bx, by, br) in blobs:
                d = math.hypot(x + 0.5 - bx, y + 0.5 - by) / br
                if d < 1 and (best is None or d < best[0]):
                    best = (d, by - y - 0.5)
            if best is None:
                continue
            if i == 3 and hash2(x, y, 41) < 0.35:
                continue   # the last frame breaks up
            d, up = best
            # lit from above: the top of each blob is paler
            ch = "w" if up > 0.6 else ("6" if d < 0.7 else "5")
            c.set(x, y, pa.PAL[ch][:3] + (alpha,))
    return c


def fireball(i):
    """8x8, flying right: a bright core at the front and a flickering tail."""
    c = Canvas(8, 8)
    cx, cy = 5.0, 4.0
    wob = (0.0, 0.6, -0.5)[i - 1]
    for y in range(8):
        for x in range(8):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            if dx >= 0:
                r = math.hypot(dx, dy) / 2.6
            else:
                # the tail tapers and sways
                t = -dx / 5.0
                half = 2.6 * (1 - t) + 0.3
                r = abs(dy - wob * t * 2) / half if t < 1 else 2
            if r >= 1:
                continue
            n = hash2(x, y, 70 + i) * 0.25
            v = r + n
            ch = "w" if v < 0.3 else "i" if v < 0.55 else "h" if v < 0.8 else "g"
            if dx < -2.5 and ch in "wi":
                ch = "h"
            c.put(x, y, ch)
    # sparks shed behind
    for (x, y) in ((0, 2 + i % 2), (1, 6 - i % 3)):
        if c.get(x, y)[3] == 0:
            c.put(x, y, "g" if i != 2 else "f")
    return c


def build():
    sh = pa.Sheet("fx", width=64, pad=2)
    sh.add("white", white())
    sh.add("glow_dot", glow_dot())
    for i in range(1, 4):
        sh.add("dust_%d" % i, dust(i), (0.5, 0.25))
    for i in range(1, 4):
        sh.add("fireball_%d" % i, fireball(i))
    return sh
