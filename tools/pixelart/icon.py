#!/usr/bin/env python3
"""Writes the game's icon: the knight's great helm with its red plume, in a ring of rune light,
on a dark stone tile.

Two drawings, 16x16 for 16 and 48 px and 32x32 for the rest, each scaled by whole numbers
so the pixels stay crisp at every size a desktop asks for (hicolor 16 to 256), plus a 64 px copy
the game sets as its window icon.

  python3 tools/pixelart/icon.py      # writes packaging/icons/ and assets/icon.png
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pa  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SIZES = (16, 32, 48, 64, 128, 256)

HELM = [
    ".......ttts.....",
    ".....ttsssssr...",
    "....tss.rrsssr..",
    "...ts....rsr.r..",
    "....11111111....",
    "...1666665551...",
    "..166655555441..",
    "..165555555441..",
    "..165555555441..",
    "..100000000001..",
    "..165554555441..",
    "..165550505441..",
    "..165554555441..",
    "..155554555431..",
    "..155544444431..",
    "...1544444431...",
    "....11111111....",
]

SMALL = [
    "..0000000000....",
    ".022222222220...",
    "02222ts2222220..",
    "0222rsst222220..",
    "022v11111v2220..",
    "02v1666551v220..",
    "02v1655541v220..",
    "02v1000001v220..",
    "02v1654541v220..",
    "02u1554441u220..",
    "022u111111u220..",
    "02222uuuu22220..",
    ".022222222220...",
    "..0000000000....",
    "................",
    "................",
]


def tile(n, radius):
    """A rounded stone square: black rim, dark stone, a lighter top-left edge."""
    c = pa.Canvas(n, n)
    for y in range(n):
        for x in range(n):
            dx = max(radius - x, 0, x - (n - 1 - radius))
            dy = max(radius - y, 0, y - (n - 1 - radius))
            d = math.hypot(dx, dy)
            if d > radius + 0.5:
                continue
            if d > radius - 0.5 or x in (0, n - 1) or y in (0, n - 1):
                c.put(x, y, "0")
            elif (x == 1 or y == 1) and d <= radius - 1.5:
                c.put(x, y, "3")
            else:
                c.put(x, y, "2" if pa.hash2(x // 3, y // 3, 7) > 0.2 else "1")
    return c


def rune_ring(c, cx, cy, r):
    for y in range(c.h):
        for x in range(c.w):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if abs(d - r) < 0.75:
                c.put(x, y, "v")
            elif abs(d - r) < 1.6:
                c.put(x, y, "u")


def large():
    c = tile(32, 5)
    rune_ring(c, 16, 17.5, 12.5)
    c.blit(pa.from_ascii(HELM), 8, 8)
    return c


def main():
    small, big = pa.from_ascii(SMALL), large()
    small_centered = pa.Canvas(16, 16)
    small_centered.blit(small, 1, 1)
    for size in SIZES:
        out = os.path.join(ROOT, "packaging", "icons", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(out, exist_ok=True)
        art = big if size % big.w == 0 else small_centered
        pa.write_png(os.path.join(out, "gloomrun.png"), art.scaled(size // art.w))
    pa.write_png(os.path.join(ROOT, "assets", "icon.png"), big.scaled(2))
    print("wrote icons for", ", ".join(str(s) for s in SIZES))


if __name__ == "__main__":
    main()
