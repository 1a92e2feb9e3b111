"""Menu sheet: the title, menu buttons, hero and level cards, level pictures, page panels,
icon buttons and the advert card.

Frames are beveled stone like the HUD panel (lit from the upper left, a dark mortar line,
gold studs in the corners); insides are flat dark stone so text reads on them. Level
pictures are small scenes drawn by rule: the castle hall, the war camp, the fires of Hell.
"""
import math

import pa
import ui
from pa import Canvas, hash2

col, bevel, edge, rounded_rect, disc = ui.col, ui.bevel, ui.edge, ui.rounded_rect, ui.disc

# 5x7 capitals for the title, one string per row ('#' = on)
LETTERS = {
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    # the diagonal runs corner to corner through the middle rows, as in the other capitals
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
}


def studs(c, w, h, inset=2):
    for (rx, ry) in ((inset, inset), (w - inset - 2, inset), (inset, h - inset - 2), (w - inset - 2, h - inset - 2)):
        c.put(rx, ry, "h")
        c.put(rx + 1, ry, "e")
        c.put(rx, ry + 1, "e")
        c.put(rx + 1, ry + 1, "d")


def frame(w, h, border=5, inside="2", gold=False, seed=0):
    """A stone frame of `border` px around a flat inside (drop shadow below)."""
    c = Canvas(w, h)
    outer = rounded_rect(0, 0, w, h - 1, 2)
    for (x, y) in rounded_rect(0, 1, w, h - 1, 2):
        c.set(x, y, "k")
    bevel(c, outer, 4, seed=seed, speckle=0.5)
    for (x, y) in outer:
        if edge(outer, x, y):
            continue
        d = min(x, y, w - 1 - x, h - 2 - y)
        if d >= border:
            # flat inside, with an inner shadow along the top and left
            c.put(x, y, "1" if (x == border or y == border) else inside)
        elif d == border - 1:
            c.put(x, y, "1")
        elif d == 1:
            c.put(x, y, ("i" if gold else "5") if (x == 1 or y == 1) else ("d" if gold else "3"))
        elif gold and d == 2:
            c.put(x, y, "e")
    studs(c, w, h - 1)
    return c


def big_button(w, h, pressed):
    return ui.rect_button(w, h, pressed)


def gold_badge(w, h, seed=5, rim=("i", "e")):
    """A dark plate with a thin rim: gold for the equipped marker; the coin counter's is steel,
    so that it does not read as the gold frame of the focused button."""
    c = Canvas(w, h)
    plate = rounded_rect(0, 0, w, h, 3)
    for (x, y) in plate:
        if edge(plate, x, y):
            c.put(x, y, "0")
        else:
            d = min(x, y, w - 1 - x, h - 1 - y)
            c.put(x, y, (rim[0] if y == 1 else rim[1]) if d == 1 else ("1" if d == 2 else "2"))
    return c


def coin_badge():
    c = gold_badge(72, 20, rim=("6", "4"))
    c.blit(ui.grid("icon_coin"), 6, 5)
    return c


def title_logo():
    """GLOOMRUN in beveled gold capitals with a dark outline and a drop shadow."""
    word, k, gap = "GLOOMRUN", 5, 1
    w = len(word) * (5 * k + gap * k) - gap * k + 8
    h = 7 * k + 10
    c = Canvas(w, h)
    mask = set()
    for i, ch in enumerate(word):
        ox = 4 + i * (6 * k)
        for y, row in enumerate(LETTERS[ch]):
            for x, on in enumerate(row):
                if on == "#":
                    for yy in range(k):
                        for xx in range(k):
                            mask.add((ox + x * k + xx, 3 + y * k + yy))
    grown = {(x + dx, y + dy) for (x, y) in mask for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    for (x, y) in grown:
        c.set(x + 2, y + 3, "k")
    for (x, y) in grown:
        c.put(x, y, "0")
    height = 7 * k
    for (x, y) in mask:
        top = (x, y - 1) not in mask
        bottom = (x, y + 1) not in mask
        right = (x + 1, y) not in mask
        t = (y - 3) / height  # 0 at the top of the word, 1 at its foot: gold darkens downwards
        if top:
            ch = "w" if t < 0.1 else "i"
        elif bottom or right:
            ch = "d"
        else:
            ch = "i" if t < 0.3 else ("h" if t < 0.7 else "e")
        c.put(x, y, ch)
    return c


def hero_stage():
    """An arched alcove with a torch-lit floor, where the equipped hero stands."""
    w, h = 112, 128
    c = frame(w, h, border=5, inside="1", seed=21)
    # arch: darker void above a round top, warm glow near the floor
    for y in range(6, h - 7):
        for x in range(6, w - 6):
            cx = w / 2
            arch_top = 26 - math.sqrt(max(0.0, (w / 2 - 10) ** 2 - (x + 0.5 - cx) ** 2)) * 0.55
            if y < arch_top:
                c.put(x, y, "2")
                continue
            glow = max(0.0, 1 - math.hypot((x + 0.5 - cx) / 46, (y - (h - 30)) / 40))
            c.put(x, y, "3" if glow > 0.55 else ("2" if glow > 0.2 else "1"))
    # flagstone floor
    for y in range(h - 30, h - 7):
        for x in range(6, w - 6):
            t = (x // 12 + (y // 6) % 2 * 6) % 12
            c.put(x, y, "1" if (y - (h - 30)) % 6 == 0 or t == 0 else ("4" if y < h - 24 else "3"))
    # a brazier on each side
    for bx in (14, w - 20):
        for y in range(h - 44, h - 30):
            c.put(bx + 2, y, "c")
            c.put(bx + 3, y, "d")
        for x in range(bx, bx + 6):
            c.put(x, h - 46, "e")
        for (x, y) in disc(bx + 3, h - 50, 3):
            c.put(x, y, "g" if y > h - 51 else "i")
    return c


def card_portrait(seed):
    """The window behind a hero on its card: night sky and a stone sill."""
    w, h = 112, 76
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            c.put(x, y, "0" if y < 6 else ("u" if hash2(x, y, seed) > 0.995 else ("1" if y < h - 14 else "2")))
    for y in range(h - 14, h):
        for x in range(w):
            c.put(x, y, "3" if (y - (h - 14)) % 7 == 0 or (x + (y // 7) * 8) % 16 == 0 else "4")
    for x in range(w):
        c.put(x, h - 14, "5")
    outline = {(x, y) for x in range(w) for y in range(h) if x in (0, w - 1) or y in (0, h - 1)}
    for (x, y) in outline:
        c.put(x, y, "0")
    return c


def level_picture(kind):
    w, h = 128, 80
    c = Canvas(w, h)
    if kind == "darkcastle":
        for y in range(h):
            for x in range(w):
                row = y // 8
                brick = (x + (row % 2) * 8) % 16
                ch = "1" if y % 8 == 0 or brick == 0 else ("3" if hash2(x // 16, row, 3) > 0.5 else "2")
                c.put(x, y, ch)
        for y in range(56, h):
            for x in range(w):
                c.put(x, y, "1" if (y - 56) % 8 == 0 or (x + ((y - 56) // 8) * 6) % 12 == 0 else "4")
        for ax in (34, 94):  # arched doorways
            for y in range(22, 56):
                for x in range(ax - 10, ax + 10):
                    if y > 30 or math.hypot(x + 0.5 - ax, y - 30) < 10:
                        c.put(x, y, "0")
        for tx in (10, 64, 118):  # torches and their glow
            for (x, y) in disc(tx, 26, 10):
                if c.get(x, y) != pa.PAL["0"]:
                    c.set(x, y, pa.PAL["h"][:3] + (50,))
            for y in range(28, 36):
                c.put(tx, y, "d")
            for (x, y) in disc(tx, 25, 2.5):
                c.put(x, y, "i" if y < 25 else "g")
        for x in range(44, 84):  # a red banner between the doors
            for y in range(8, 40 - abs(x - 64) // 6):
                c.put(x, y, "s" if 48 <= x < 80 else "r")
    elif kind == "warcamp":
        for y in range(h):
            for x in range(w):
                c.put(x, y, "p" if y < 20 else ("f" if y < 34 else ("g" if y < 40 else "b")))
        for (x, y) in disc(98, 20, 8):
            c.put(x, y, "i")
        for tx, tw in ((24, 30), (70, 36)):  # tents
            for y in range(30, 64):
                half = (y - 30) * tw // 68
                for x in range(tx - half, tx + half + 1):
                    c.put(x, y, "e" if x < tx else "d")
            for y in range(48, 64):
                for x in range(tx - 3, tx + 4):
                    c.put(x, y, "0")
        for y in range(60, h):
            for x in range(w):
                c.put(x, y, "c" if hash2(x, y, 7) > 0.3 else "b")
        for (x, y) in disc(108, 64, 6):  # camp fire
            c.put(x, y, "h" if y < 64 else "g")
        for sx in range(4, w, 10):  # palisade on the horizon
            for y in range(34, 46):
                c.put(sx, y, "b")
                c.put(sx + 1, y, "c")
    else:
        for y in range(h):
            for x in range(w):
                c.put(x, y, "r" if y < 30 else ("f" if y < 46 else "0"))
        for y in range(46, h):  # lava river with a bright crust
            for x in range(w):
                wave = math.sin(x / 7 + y / 3) + hash2(x, y, 13)
                c.put(x, y, "i" if wave > 1.4 else ("h" if wave > 0.6 else ("g" if wave > -0.2 else "f")))
        for px, ph in ((14, 36), (52, 28), (96, 40)):  # black spires
            for y in range(46 - ph, 50):
                half = max(1, (y - (46 - ph)) // 5)
                for x in range(px - half, px + half + 1):
                    c.put(x, y, "0" if x < px + half else "1")
        for i in range(18):  # embers
            c.put(int(hash2(i, 1, 5) * w), int(hash2(i, 2, 5) * 44), "h")
    for x in range(w):
        c.put(x, 0, "0")
        c.put(x, h - 1, "0")
    for y in range(h):
        c.put(0, y, "0")
        c.put(w - 1, y, "0")
    return c


def level_shade():
    c = Canvas(128, 80)
    for y in range(80):
        for x in range(128):
            c.put(x, y, pa.PAL["0"][:3] + (175,))
    return c


def lock_big():
    return ui.grid("lock").scaled(2)


def icon_button(glyph, pressed):
    c = ui.rect_button(22, 22, pressed)
    dy = 2 if pressed else 0
    if glyph == "gear":
        for (x, y) in disc(11, 9.5, 6.5):
            ang = math.atan2(y + 0.5 - 9.5, x + 0.5 - 11)
            r = math.hypot(x + 0.5 - 11, y + 0.5 - 9.5)
            tooth = math.cos(ang * 6) > 0.2
            if r < 2.2:
                continue
            if r < 4.8 or tooth:
                c.put(x, y + dy, "0" if r > 5.9 or (r >= 4.8 and r > 5.8) else ("6" if y < 9 else "5"))
    elif glyph == "bag":
        for y in range(6, 16):
            for x in range(6, 16):
                if (x - 11) ** 2 / 30 + (y - 11.5) ** 2 / 22 <= 1:
                    c.put(x, y + dy, "0" if (x - 11) ** 2 / 22 + (y - 11.5) ** 2 / 16 > 1 else ("h" if y < 11 else "e"))
        for x in range(9, 14):
            c.put(x, 5 + dy, "e")
        c.put(11, 11 + dy, "w")
    else:  # info: a white i
        for (x, y) in disc(11, 5.5, 1.5):
            c.put(x, y + dy, "w")
        for y in range(8, 15):
            for x in (10, 11):
                c.put(x, y + dy, "w")
        for x in range(9, 13):
            c.put(x, 15 + dy, "w")
        c.put(9, 8 + dy, "w")
    return c


def advert_card():
    """The advert's frame: a gold-rimmed poster around the picture."""
    return frame(208, 136, border=6, inside="1", gold=True, seed=41)


def build():
    sh = pa.Sheet("menu", width=512, pad=2)
    sh.add("title_logo", title_logo())
    sh.add("button_big", big_button(112, 26, False))
    sh.add("button_big_pressed", big_button(112, 26, True))
    sh.add("button_small", big_button(80, 20, False))
    sh.add("button_small_pressed", big_button(80, 20, True))
    sh.add("button_back", big_button(48, 20, False))
    sh.add("button_back_pressed", big_button(48, 20, True))
    sh.add("badge_equipped", gold_badge(80, 20))
    sh.add("coin_badge", coin_badge())
    sh.add("card_frame", frame(128, 176, seed=3))
    sh.add("card_frame_level", frame(144, 180, seed=4))
    sh.add("card_portrait", card_portrait(8))
    sh.add("hero_stage", hero_stage())
    sh.add("page_panel", frame(400, 208, border=6, seed=9))
    for kind in ("darkcastle", "warcamp", "hell"):
        sh.add("level_" + kind, level_picture(kind))
    sh.add("level_shade", level_shade())
    sh.add("lock_big", lock_big())
    for name, glyph in (("icon_store", "bag"), ("icon_settings", "gear"), ("icon_info", "info")):
        sh.add(name, icon_button(glyph, False))
        sh.add(name + "_pressed", icon_button(glyph, True))
    sh.add("advert_card", advert_card())
    # for captions too long for the small button ("Developer code")
    sh.add("button_long", big_button(100, 20, False))
    sh.add("button_long_pressed", big_button(100, 20, True))
    return sh
