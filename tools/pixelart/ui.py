"""UI sheet: touch controls, buttons, panel, toggles, arrows and HUD icons.

Round and beveled stone shapes are drawn by rule (lit from the upper left like
the dungeon); icons are hand-drawn in ui.txt. Buttons have a 2 px dark lip under
the face; the pressed state drops the face onto the lip and darkens it a step.
"""
import math
import os

import font
import pa
from pa import Canvas, hash2

GRIDS = pa.load_ascii_file(os.path.join(pa.HERE, "ui.txt"))
RAMP = "0123456"
LIGHT = (-0.55, -0.65, 0.52)


def grid(name):
    return pa.from_ascii(GRIDS[name])


def col(ch, alpha=255):
    return pa.PAL[ch][:3] + (alpha,)


def ramp(lv, r=RAMP):
    return r[max(0, min(len(r) - 1, int(round(lv))))]


def disc(cx, cy, r):
    return {(x, y) for y in range(int(cy - r - 1), int(cy + r + 2))
            for x in range(int(cx - r - 1), int(cx + r + 2))
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r - 0.25}   # no lone nubs at the poles


def rounded_rect(x0, y0, w, h, rad):
    s = set()
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            # distance into the corner squares decides the rounding
            dx = max(x0 + rad - x - 0.5, 0, x + 0.5 - (x0 + w - rad))
            dy = max(y0 + rad - y - 0.5, 0, y + 0.5 - (y0 + h - rad))
            if dx * dx + dy * dy <= rad * rad:
                s.add((x, y))
    return s


def edge(mask, x, y):
    return any((x + dx, y + dy) not in mask for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))


def bevel(c, mask, base, alpha=255, outline="0", dy=0, seed=0, speckle=0.0, r=RAMP):
    """Flat face with a lit top/left rim and a dark bottom/right rim."""
    for (x, y) in mask:
        if edge(mask, x, y):
            c.set(x, y + dy, col(outline, alpha))
            continue
        lv = base
        if (x, y - 2) not in mask or (x - 2, y) not in mask:
            lv += 1
        if (x, y + 2) not in mask or (x + 2, y) not in mask:
            lv -= 1
        lv += speckle * (hash2(x, y, seed) - 0.5)
        c.set(x, y + dy, col(ramp(lv, r), alpha))


def sphere_shade(nx, ny):
    nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
    return nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]


def joystick_base():
    c = Canvas(48, 48)
    cx = cy = 24.0
    r_out, r_in = 23.0, 16.5
    mid, half = (r_out + r_in) / 2, (r_out - r_in) / 2
    for y in range(48):
        for x in range(48):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            if r < r_in - 0.5:
                c.set(x, y, col("0", 70))        # see-through well
            elif r <= r_out:
                if r > r_out - 1 or r < r_in + 0.5:
                    c.set(x, y, col("1", 200))
                    continue
                t = (r - mid) / half
                ux, uy = dx / r, dy / r
                lv = 3.2 + 2.4 * sphere_shade(t * ux * 0.9, t * uy * 0.9) - 0.9
                lv += 0.7 * (hash2(x, y, 5) - 0.5)
                c.set(x, y, col(ramp(lv), 185))
    # direction notches on the ring
    for ang in (0, 90, 180, 270):
        a = math.radians(ang)
        ux, uy = math.cos(a), -math.sin(a)
        px, py = -uy, ux
        for k in range(3):
            for s in range(-2 + k, 3 - k):
                x = int(math.floor(cx + ux * (mid + 1.5 - k) + px * s))
                y = int(math.floor(cy + uy * (mid + 1.5 - k) + py * s))
                c.put(x, y, col("w", 190))
    return c


def joystick_handle():
    c = Canvas(24, 24)
    cx, cy, r = 12.0, 11.5, 10.5
    for (x, y) in disc(cx, cy + 1.5, r):
        c.set(x, y, "k")
    body = disc(cx, cy, r)
    for (x, y) in body:
        dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
        if edge(body, x, y):
            c.put(x, y, "1")
            continue
        rr = math.hypot(dx, dy)
        if 0.55 < rr < 0.68:
            ch = "3" if dy < 0.2 else "4"       # groove round the cap
        elif rr <= 0.55:
            ch = ramp(4.6 + 1.2 * (-dx - dy) * 0.8)
        else:
            ch = ramp(3.0 + 2.6 * sphere_shade(dx, dy))
        c.put(x, y, ch)
    c.put(8, 7, "w")
    c.put(9, 7, "w")
    c.put(8, 8, "w")
    return c


DARKER = {"t": "s", "s": "r", "r": "r", "w": "6", "6": "5", "5": "4", "4": "3", "3": "2",
          "2": "1", "h": "e", "i": "h", "d": "c", "e": "d"}


def round_button(size, face, icon, pressed):
    c = Canvas(size, size)
    cx, r = size / 2, size / 2 - 1.0
    cy = r + 1
    lip = disc(cx, cy + 2, r)
    for (x, y) in lip:
        c.put(x, y, "0" if edge(lip, x, y) else "1")
    dy = 2 if pressed else 0
    body = disc(cx, cy, r)
    rim_in = r - 3
    for (x, y) in body:
        nx, ny = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
        rr = math.hypot(nx, ny) * r
        if edge(body, x, y):
            ch = "0"
        elif rr > rim_in:
            ch = ramp(3.2 + 2.2 * sphere_shade(nx, ny) + 0.6 * (hash2(x, y, 9) - 0.5))
        elif rr > rim_in - 1:
            ch = "1"
        else:
            ch = ramp(1.2 + 1.6 * sphere_shade(nx * 0.8, ny * 0.8), face)
        if pressed:
            ch = DARKER.get(ch, ch)
        c.put(x, y + dy, ch)
    ic = grid(icon)
    ox, oy = int(cx - ic.w / 2), int(cy - ic.h / 2)
    for y in range(ic.h):
        for x in range(ic.w):
            p = ic.px[y][x]
            if p[3]:
                if pressed:
                    inv = {v: k for k, v in pa.PAL.items()}
                    ch = inv.get(p)
                    p = pa.PAL[DARKER.get(ch, ch)] if ch else p
                c.put(ox + x, oy + y + dy, p)
    return c


def rect_button(w, h, pressed, icon=None):
    c = Canvas(w, h)
    face_h = h - 2
    lip = rounded_rect(0, 2, w, face_h, 3)
    for (x, y) in lip:
        c.put(x, y, "0" if edge(lip, x, y) else "1")
    dy = 2 if pressed else 0
    face = rounded_rect(0, 0, w, face_h, 3)
    bevel(c, face, 3.2 if pressed else 4, dy=dy, seed=w, speckle=0.6)
    if w > 40:
        # gold studs at both ends
        for sx in (3, w - 5):
            c.put(sx, face_h // 2 - 1 + dy, "h")
            c.put(sx + 1, face_h // 2 - 1 + dy, "e")
            c.put(sx, face_h // 2 + dy, "e")
            c.put(sx + 1, face_h // 2 + dy, "d")
    if icon:
        ic = grid(icon)
        c.blit(ic, (w - ic.w) // 2, (face_h - ic.h) // 2 + dy)
    return c


def panel():
    """64x48 with a 6 px frame; the inside is flat so the panel can be nine-sliced."""
    w, h, b = 64, 48, 6
    c = Canvas(w, h)
    outer = rounded_rect(0, 0, w, h, 2)
    bevel(c, outer, 4, seed=11, speckle=0.0)
    for (x, y) in outer:
        if edge(outer, x, y):
            continue
        inside_frame = b - 1 <= x < w - b + 1 and b - 1 <= y < h - b + 1
        if inside_frame:
            continue
        # frame: bright top/left, dark bottom/right, mortar line in the middle
        d = min(x, y, w - 1 - x, h - 1 - y)
        if d == 1:
            ch = "5" if (x < w - 2 and y < h - 2 and (x == 1 or y == 1)) else "3"
        elif d == 2 or d == 3:
            ch = "4"
        else:
            ch = "1"
        c.put(x, y, ch)
    for y in range(b, h - b):
        for x in range(b, w - b):
            c.put(x, y, "2")
    for x in range(b, w - b):
        c.put(x, b, "1")           # inner shadow under the top frame
    for y in range(b, h - b):
        c.put(b, y, "1")
    for (rx, ry) in ((2, 2), (w - 4, 2), (2, h - 4), (w - 4, h - 4)):
        c.put(rx, ry, "h")
        c.put(rx + 1, ry, "e")
        c.put(rx, ry + 1, "e")
        c.put(rx + 1, ry + 1, "d")
    return c


def toggle(on):
    c = Canvas(16, 16)
    track = rounded_rect(1, 4, 14, 8, 4)
    for (x, y) in rounded_rect(1, 5, 14, 8, 4):
        c.set(x, y, "k")
    for (x, y) in track:
        if edge(track, x, y):
            ch = "0"
        elif on:
            ch = "y" if y == 6 else ("n" if y >= 10 else "l")
        else:
            ch = "1" if y == 5 else "2"
        c.put(x, y, ch)
    kx = 10.5 if on else 5.5
    knob = disc(kx, 7.5, 4.0)
    for (x, y) in knob:
        nx, ny = (x + 0.5 - kx) / 4, (y + 0.5 - 7.5) / 4
        c.put(x, y, "0" if edge(knob, x, y) else ramp(3.6 + 2.2 * sphere_shade(nx, ny)))
    c.put(int(kx) - 1, 6, "w")
    return c


def arrow(right):
    c = Canvas(16, 16)
    mask = set()
    for y in range(16):
        for x in range(16):
            d = abs(y + 0.5 - 8)
            if 1 <= x <= 7 and d <= min(x - 0.5, 6.0):
                mask.add((x, y))
            elif 7 < x <= 14 and d <= 3.0:
                mask.add((x, y))
    for (x, y) in mask:
        c.set(x + 1, y + 1, "k")
    bevel(c, mask, 4.6, seed=3)
    return pa.flip(c) if right else c


# Alpha steps of the screen-edge effects: a few flat bands read as pixel art, a smooth
# ramp would look like a filter laid over it.
def stepped(a, steps=6):
    return int(round(max(0.0, min(1.0, a)) * steps)) / steps


def edge_pulse():
    """12x120 red glow that fades to the right; drawn x2 along the playfield's left edge."""
    w, h = 12, 120
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            a = stepped((1 - (x + 0.5) / w) ** 1.4)
            if a > 0:
                c.put(x, y, col("t", int(215 * a)))
    return c


def hit_vignette():
    """96x54 red frame that fades towards the middle; drawn x5 over the whole view on a hit.
    The middle stays clear, so the fight under it stays readable."""
    w, h = 96, 54
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            u, v = abs((x + 0.5) / (w / 2) - 1), abs((y + 0.5) / (h / 2) - 1)
            r = (u ** 4 + v ** 4) ** 0.25
            a = stepped(((r - 0.66) / 0.34) ** 1.3 if r > 0.66 else 0)
            if a > 0:
                c.put(x, y, col("s" if a < 0.6 else "t", int(230 * a)))
    return c


def build():
    sh = pa.Sheet("ui", width=128, pad=2)
    sh.add("joystick_base", joystick_base())
    sh.add("joystick_handle", joystick_handle())
    sh.add("button_attack", round_button(36, "rst", "sword_icon", False))
    sh.add("button_attack_pressed", round_button(36, "rst", "sword_icon", True))
    sh.add("button_pause", rect_button(20, 20, False, "pause_icon"))
    sh.add("panel", panel())
    sh.add("button_wide", rect_button(80, 20, False))
    sh.add("button_wide_pressed", rect_button(80, 20, True))
    for n in ("icon_heart", "icon_coin", "icon_speed", "icon_power", "icon_skull"):
        sh.add(n, grid(n))
    sh.add("toggle_on", toggle(True))
    sh.add("toggle_off", toggle(False))
    sh.add("arrow_left", arrow(False))
    sh.add("arrow_right", arrow(True))
    sh.add("lock", grid("lock"))
    sh.add("edge_pulse", edge_pulse())
    sh.add("hit_vignette", hit_vignette())
    font.add_glyphs(sh)
    return sh
