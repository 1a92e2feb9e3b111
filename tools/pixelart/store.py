"""Store sheet: the daily-reward chest, closed, and bursting open with coins; the store's
cards, its notice badge, the video screen and the video button.

The chest and coins are the props sheet's own; the burst is drawn by rule: coins leave
the chest's mouth on fixed arcs, spinning through the coin frames, and fall away. Cards are
the menu's gold-rimmed plates; the button is the HUD's.
"""
import pa
from pa import Canvas
import menu
import props
import ui

W, H = 48, 48
CHEST_X, CHEST_Y = 16, 30     # top-left of the 16x16 chest in the frame
MOUTH_X, MOUTH_Y = 20.0, 36.0  # where a coin leaves the chest (top-left of the 8x8 coin)
FRAMES = 8
# per coin: horizontal speed, upward speed (pixels per frame), first frame, spin phase
COINS = [(-2.6, 7.0, 0, 0), (2.4, 7.6, 0, 2), (-1.0, 8.6, 1, 4), (1.2, 8.2, 1, 1),
         (-3.4, 5.6, 2, 3), (3.2, 6.0, 2, 5), (0.2, 9.0, 3, 2)]
GRAVITY = 1.7


def frame(chest_name, t=None):
    c = Canvas(W, H)
    c.blit(props.chest(chest_name), CHEST_X, CHEST_Y)
    if t is None:
        return c
    for vx, vy, start, phase in COINS:
        s = t - start
        if s < 0:
            continue
        x = MOUTH_X + vx * s
        y = MOUTH_Y - (vy * s - GRAVITY * s * s / 2)
        if y > H - 8 or y < 0 or x < 0 or x > W - 8:
            continue
        c.blit(props.coin(1 + (phase + s) % 6), round(x), round(y))
    return c


def notice():
    """A red drop with a white "!": the reward is waiting."""
    c = Canvas(14, 14)
    for (x, y) in ui.disc(7, 7, 7):
        d = ((x + 0.5 - 7) ** 2 + (y + 0.5 - 7) ** 2) ** 0.5
        c.put(x, y, "0" if d > 6 else ("t" if y < 6 else "s"))
    for y in range(3, 9):
        c.put(6, y, "w")
        c.put(7, y, "w")
    c.put(6, 10, "w")
    c.put(7, 10, "w")
    return c


def video_screen():
    """A small screen with a play triangle."""
    c = Canvas(30, 22)
    for y in range(22):
        for x in range(30):
            border = x in (0, 29) or y in (0, 19)
            if y > 19:
                if 12 <= x <= 17:
                    c.put(x, y, "4" if y == 20 else "3")
                continue
            c.put(x, y, "0" if border else ("5" if x == 1 or y == 1 else ("u" if y < 10 else "1")))
    for y in range(5, 15):
        half = 5 - abs(y - 9.5)
        for x in range(12, 12 + int(half * 1.6) + 1):
            c.put(x, y, "i" if y < 10 else "h")
    return c


def build():
    sh = pa.Sheet("store", width=512, pad=2)
    sh.add("store_card", menu.gold_badge(372, 100))
    sh.add("store_card_small", menu.gold_badge(372, 58))
    sh.add("store_notice", notice())
    sh.add("store_video", video_screen())
    sh.add("button_video", ui.rect_button(236, 26, False))
    sh.add("button_video_pressed", ui.rect_button(236, 26, True))
    sh.add("reward_chest", frame("chest_closed"))
    opening = ["chest_open_1", "chest_open_2"] + ["chest_open_3"] * (FRAMES - 2)
    for i in range(FRAMES):
        sh.add("reward_burst_%d" % (i + 1), frame(opening[i], i))
    return sh
