"""The four other playable characters: lizard, wizard, samurai and holypig.

Each is built like the knight and on its frame layout (16x20 body frames with the
feet at (0.5, 0.1); 32x24 attack frames with the body at (8, 4)): a head from
heroes.txt on the knight's torso, the knight's legs, both recoloured per
character, and the character's weapon in the front hand. Attacks are drawn by
rule: the samurai and the holypig swing (with the knight's trail), the lizard
thrusts its spear and the wizard raises its staff and casts.
"""
import math
import os

import fx
import knight
import pa
from pa import Canvas

GRIDS = pa.load_ascii_file(os.path.join(pa.HERE, "heroes.txt"))
KGRIDS = knight.GRIDS
AW, AH, AX, AY = knight.ATTACK_W, knight.ATTACK_H, knight.AX, knight.AY
line = knight.line

HEROES = {
    "lizard": {
        "torso": {"5": "l", "6": "y", "4": "n", "s": "d", "t": "e", "r": "c"},
        "legs": {"3": "m", "4": "n", "5": "l", "6": "y"},
        "weapon": "spear_idle", "attack": "thrust", "arm": ("l", "n", "y"),
    },
    "wizard": {
        "torso": {"5": "q", "6": "q", "4": "p", "s": "h", "t": "i", "r": "e"},
        "legs": {"3": "b", "4": "c", "5": "p", "6": "q"},
        "weapon": "staff_idle", "attack": "cast", "arm": ("q", "p", "a"),
    },
    "samurai": {
        "torso": {"5": "3", "6": "4", "4": "2"},
        "legs": {"3": "2", "4": "3", "5": "r", "6": "s"},
        "weapon": "katana_idle", "attack": "katana", "arm": ("s", "r", "t"),
    },
    "holypig": {
        "torso": {"s": "w", "t": "w", "r": "6"},
        "legs": {},
        "weapon": "hammer_idle", "attack": "hammer", "arm": ("j", "z", "a"),
        "behind": True,     # the haft passes behind the snout
    },
}


def recoloured(rows, table):
    return pa.from_ascii(["".join(table.get(ch, ch) for ch in r) for r in rows])


def grid(name):
    return pa.from_ascii(GRIDS[name])


def body(hero, legs="legs_idle", bob=0, weapon=True, sx=0, lean=0, alt=False):
    h = HEROES[hero]
    c = Canvas(16, 20)
    if hero == "lizard":
        c.blit(grid("lizard_tail_alt" if alt else "lizard_tail"), lean, 10 + bob)
    c.blit(recoloured(KGRIDS[legs], h["legs"]), 0, 14)
    if weapon and h.get("behind"):
        c.blit(grid(h["weapon"]), lean + sx, bob)
    up = Canvas(16, 14)
    up.blit(recoloured(KGRIDS["upper"][8:], h["torso"]), 0, 8)
    up.blit(grid(hero + ("_head_alt" if alt else "_head")), 0, 0)
    if hero == "wizard":
        up.blit(grid("wizard_beard"), 0, 0)
    c.blit(up, lean, bob)
    if weapon:
        if not h.get("behind"):
            c.blit(grid(h["weapon"]), lean + sx, bob)
        arm = {"6": h["arm"][2], "5": h["arm"][0]}
        c.blit(recoloured(KGRIDS["arm_down"], arm), lean + sx, bob)
    return c


def draw_arm(c, hero, sx, sy, hx, hy):
    mid, dark, light = HEROES[hero]["arm"]
    for (x, y) in line(sx, sy, hx, hy):
        c.put(x, y, mid)
        c.put(x, y + 1, dark)
    c.put(sx, sy, light)


def along(hx, hy, ang):
    a = math.radians(ang)
    return math.cos(a), -math.sin(a)


def draw_katana(c, hx, hy, ang):
    dx, dy = along(hx, hy, ang)
    c.put(int(round(hx - dx * 2)), int(round(hy - dy * 2)), "0")
    c.put(int(round(hx - dx)), int(round(hy - dy)), "1")
    blade = line(hx + dx * 2, hy + dy * 2, hx + dx * 11, hy + dy * 11)
    off = (1, 0) if abs(dy) > abs(dx) * 1.5 else (0, 1)
    for (x, y) in blade[:-2]:
        c.put(x + off[0], y + off[1], "6")
    for (x, y) in blade:
        c.put(x, y, "w")
    c.put(int(round(hx + dx * 1.2)), int(round(hy + dy * 1.2)), "h")
    c.put(int(round(hx)), int(round(hy)), "0")


def draw_hammer(c, hx, hy, ang):
    dx, dy = along(hx, hy, ang)
    px, py = -dy, dx
    for (x, y) in line(hx - dx * 2, hy - dy * 2, hx + dx * 6, hy + dy * 6):
        c.put(x, y, "d")
    # the head: 5 across the haft, 3 along it, steel with a gold band
    head = {}
    for a10 in range(55, 95, 5):
        for s10 in range(-25, 30, 5):
            a, s = a10 / 10, s10 / 10
            x = int(round(hx + dx * a + px * s))
            y = int(round(hy + dy * a + py * s))
            head[(x, y)] = "h" if 7.0 <= a < 7.8 else ("6" if s < 0 else "5")
    for (x, y), ch in head.items():
        rim = any(n not in head for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))
        c.put(x, y, "1" if rim else ch)
    c.put(int(round(hx)), int(round(hy)), HEROES["holypig"]["arm"][0])


def swing_attack(hero, i, draw, length_r=(6.0, 13.0)):
    c = Canvas(AW, AH)
    if i == 5:
        c.blit(body(hero), AX, AY)
        return c
    ang, trail = knight.SWING[i]
    lean = {1: -1, 2: 0, 3: 1, 4: 1}[i]
    sx, sy = AX + 11 + lean, AY + 9
    if trail is not None:
        fade = 0.55 if i == 4 else 1.0
        knight.draw_arc(c, sx, sy, length_r[0], length_r[1], trail,
                        ang + (7 if trail > ang else -7), fade)
    c.blit(body(hero, weapon=False), AX + lean, AY)
    a = math.radians(ang)
    hx, hy = int(round(sx + 4 * math.cos(a))), int(round(sy - 4 * math.sin(a)))
    if i in knight.HAND:
        hx, hy = sx + knight.HAND[i][0], sy + knight.HAND[i][1]
    draw_arm(c, hero, sx, sy, hx, hy)
    draw(c, hx, hy, ang)
    return c


# spear thrust: (hand x offset from the shoulder, spear reach beyond the hand, lean)
THRUST = {1: (-1, 6, -1), 2: (3, 8, 0), 3: (5, 10, 1), 4: (2, 8, 0)}


def thrust_attack(i):
    c = Canvas(AW, AH)
    if i == 5:
        c.blit(body("lizard"), AX, AY)
        return c
    hand, reach, lean = THRUST[i]
    c.blit(body("lizard", weapon=False, lean=lean), AX, AY)
    sx, sy = AX + 11 + lean, AY + 9
    hx, hy = sx + hand, sy + 1
    tip = hx + reach
    if i == 3:
        # speed lines behind the spear head
        for x in range(hx + 1, tip - 1):
            t = (x - hx) / (tip - hx)
            c.set(x, hy - 2, pa.PAL["w"][:3] + (int(40 + 120 * t),))
            c.set(x, hy + 2, pa.PAL["x"][:3] + (int(30 + 90 * t),))
    for x in range(hx - 6, tip - 1):
        c.put(x, hy, "d")
        c.put(x, hy + 1, "c")
    c.put(tip - 2, hy - 1, "6")
    c.put(tip - 2, hy + 2, "5")
    c.put(tip - 1, hy, "w")
    c.put(tip - 1, hy + 1, "6")
    c.put(tip, hy, "w")
    c.put(tip - 2, hy, "6")
    c.put(tip - 2, hy + 1, "5")
    draw_arm(c, "lizard", sx, sy, hx, hy)
    return c


def glow(c, cx, cy, r, ch="x", peak=150):
    rgb = pa.PAL[ch][:3]
    for y in range(c.h):
        for x in range(c.w):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / r
            if d < 1:
                c.set(x, y, rgb + (int(peak * (1 - d) ** 1.4),))


def draw_staff(c, hx, hy, ang, bright):
    dx, dy = along(hx, hy, ang)
    for (x, y) in line(hx - dx * 6, hy - dy * 6, hx + dx * 7, hy + dy * 7):
        c.put(x, y, "d")
    ox, oy = hx + dx * 9, hy + dy * 9
    if bright:
        glow(c, ox + 0.5, oy + 0.5, 3.5 + bright * 1.5, "x", 90 + 40 * bright)
    for (x, y, ch) in ((0, -1, "v"), (-1, 0, "v"), (1, 0, "u"), (0, 1, "u"), (0, 0, "x")):
        c.put(int(round(ox)) + x, int(round(oy)) + y, ch)
    c.put(int(round(ox)), int(round(oy)), "w" if bright else "x")
    return int(round(ox)), int(round(oy))


# casting: (staff angle, hand offset from the shoulder, glow level)
CAST = {1: (108, (0, -3), 1), 2: (60, (3, -2), 1), 3: (12, (4, 0), 2), 4: (45, (3, -1), 0)}
SPARKS = [(3, -3), (5, 2), (-2, 4), (1, 5), (6, -1)]


def cast_attack(i):
    c = Canvas(AW, AH)
    if i == 5:
        c.blit(body("wizard"), AX, AY)
        return c
    ang, (ox, oy), bright = CAST[i]
    lean = {1: -1, 2: 0, 3: 1, 4: 0}[i]
    c.blit(body("wizard", weapon=False, lean=lean, alt=i == 1), AX, AY)
    sx, sy = AX + 11 + lean, AY + 9
    hx, hy = sx + ox, sy + oy
    tx, ty = draw_staff(c, hx, hy, ang, bright)
    draw_arm(c, "wizard", sx, sy, hx, hy)
    if i == 3:
        # the shot leaves the staff
        c.blit(fx_fireball(), min(tx + 1, AW - 8), ty - 4)
    if i == 4:
        for k, (dx, dy) in enumerate(SPARKS):
            ch = "x" if k % 2 else "i"
            c.set(tx + dx, ty + dy, pa.PAL[ch][:3] + (170,))
    return c


def fx_fireball():
    return fx.fireball(1)


FLASH = dict(knight.HIT_FLASH, l="w", y="w", n="6", m="5", j="w", a="w", z="6",
             q="w", p="6", v="w", x="w", u="6")
RED = dict(knight.HIT_RED, l="s", y="t", n="r", m="r", j="t", a="t", z="s",
           q="t", p="s", v="t", x="w", u="r")


def attack(hero, i):
    style = HEROES[hero]["attack"]
    if style == "thrust":
        return thrust_attack(i)
    if style == "cast":
        return cast_attack(i)
    if style == "katana":
        return swing_attack(hero, i, draw_katana, (6.0, 14.0))
    return swing_attack(hero, i, draw_hammer, (7.0, 12.5))


def build_hero(hero):
    sh = pa.Sheet(hero, width=128, pad=2)
    for i, bob in enumerate((0, 0, 1, 1), 1):
        sh.add("%s_idle_%d" % (hero, i), body(hero, bob=bob, alt=i in (2, 3)), knight.BODY_PIVOT)
    bobs = (0, 1, 0, 0, 1, 0)
    swing = (0, 0, -1, -1, 0, 0)
    for i in range(1, 7):
        sh.add("%s_run_%d" % (hero, i),
               body(hero, "legs_run_%d" % i, bob=bobs[i - 1], sx=swing[i - 1], alt=i % 3 != 1),
               knight.BODY_PIVOT)
    for i in range(1, 6):
        sh.add("%s_attack_%d" % (hero, i), attack(hero, i), knight.ATTACK_PIVOT)
    sh.add("%s_hit_1" % hero, knight.recolour(body(hero, lean=-1, sx=-1), FLASH), knight.BODY_PIVOT)
    sh.add("%s_hit_2" % hero, knight.recolour(body(hero, lean=-1, bob=1), RED), knight.BODY_PIVOT)
    for _, cv, _ in sh.items:
        pa.outline(cv)      # the same dark outline as the enemies
    return sh


class Sheets:
    """One sheet per character, written like the others by build.py."""

    def __init__(self, hero):
        self.hero = hero

    def build(self):
        return build_hero(self.hero)


SHEETS = [Sheets(h) for h in HEROES]
