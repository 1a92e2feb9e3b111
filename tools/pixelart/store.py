"""Store sheet: the daily-reward chest, closed, and bursting open with coins.

The chest and coins are the props sheet's own; the burst is drawn by rule: coins leave
the chest's mouth on fixed arcs, spinning through the coin frames, and fall away.
"""
import pa
from pa import Canvas
import props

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


def build():
    sh = pa.Sheet("store", width=256, pad=2)
    sh.add("reward_chest", frame("chest_closed"))
    opening = ["chest_open_1", "chest_open_2"] + ["chest_open_3"] * (FRAMES - 2)
    for i in range(FRAMES):
        sh.add("reward_burst_%d" % (i + 1), frame(opening[i], i))
    return sh
