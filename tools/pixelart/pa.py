"""Small pixel-art toolkit: palette, canvases, ASCII grids, PNG writing, sheet packing.

Standard library only (zlib + struct for PNG).
"""
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAR = (0, 0, 0, 0)


def load_palette(path=os.path.join(HERE, "palette.txt")):
    pal = {".": CLEAR}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip() if not line.startswith("#") else ""
            if not line:
                continue
            parts = line.split()
            ch, hx = parts[0], parts[1]
            if len(ch) != 1:
                raise ValueError("palette key must be one char: %r" % ch)
            r, g, b = int(hx[0:2], 16), int(hx[2:4], 16), int(hx[4:6], 16)
            a = int(hx[6:8], 16) if len(hx) == 8 else 255
            pal[ch] = (r, g, b, a)
    return pal


PAL = load_palette()


def hash2(x, y, seed=0):
    """Deterministic integer hash -> float in [0,1)."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0x1000000)


class Canvas:
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return CLEAR

    def set(self, x, y, c):
        """c: palette char or RGBA tuple. Translucent colours blend over."""
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        if isinstance(c, str):
            if c == " " or c == ".":
                return
            c = PAL[c]
        a = c[3]
        if a == 255:
            self.px[y][x] = c
        elif a > 0:
            self.px[y][x] = blend(self.px[y][x], c)

    def put(self, x, y, c):
        """Write without blending (also writes transparency)."""
        if isinstance(c, str):
            c = PAL[c]
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def blit(self, other, ox, oy, flip=False):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][other.w - 1 - x if flip else x]
                if c[3]:
                    self.set(ox + x, oy + y, c)

    def copy(self):
        c = Canvas(self.w, self.h)
        c.px = [row[:] for row in self.px]
        return c

    def scaled(self, k, bg=None):
        out = Canvas(self.w * k, self.h * k)
        for y in range(self.h):
            for x in range(self.w):
                c = self.px[y][x]
                for yy in range(k):
                    for xx in range(k):
                        X, Y = x * k + xx, y * k + yy
                        if bg is not None:
                            base = bg(X, Y)
                            out.px[Y][X] = blend(base, c) if c[3] else base
                        else:
                            out.px[Y][X] = c
        return out


def blend(dst, src):
    a = src[3] / 255.0
    da = dst[3] / 255.0
    oa = a + da * (1 - a)
    if oa <= 0:
        return CLEAR
    rgb = tuple(int(round((src[i] * a + dst[i] * da * (1 - a)) / oa)) for i in range(3))
    return rgb + (int(round(oa * 255)),)


def from_ascii(rows):
    rows = [r for r in rows]
    w = max(len(r) for r in rows)
    c = Canvas(w, len(rows))
    for y, r in enumerate(rows):
        for x, ch in enumerate(r):
            c.set(x, y, ch)
    return c


def load_ascii_file(path):
    """Sections:  '@ name'  followed by grid rows, ended by a blank line or next '@'.
    Lines starting with ';' are comments."""
    grids, name, rows = {}, None, []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n").rstrip()
            if line.startswith(";"):
                continue
            if line.startswith("@"):
                if name:
                    grids[name] = rows
                name, rows = line[1:].strip(), []
            elif line == "":
                if name and rows:
                    grids[name] = rows
                    name, rows = None, []
            elif name:
                rows.append(line)
    if name and rows:
        grids[name] = rows
    for n, rows in grids.items():
        if len(set(len(r) for r in rows)) != 1:
            raise ValueError("%s: rows of %s differ in length: %s"
                             % (path, n, [len(r) for r in rows]))
        for ch in "".join(rows):
            if ch not in PAL and ch != " ":
                raise ValueError("%s: unknown colour char %r in %s" % (path, ch, n))
    return grids


def write_png(path, canvas):
    raw = bytearray()
    for row in canvas.px:
        raw.append(0)
        for c in row:
            raw.extend(bytes(c))

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def checker(X, Y, a=(52, 44, 60, 255), b=(64, 56, 72, 255), n=12):
    return a if ((X // n) + (Y // n)) % 2 else b


class Sheet:
    """Shelf packer. Sprites keep insertion order; each gets a 'pad' gap
    (extruded edge pixels when extrude=True, so filtering never bleeds)."""

    def __init__(self, name, width=128, pad=2, extrude=False):
        self.name, self.width, self.pad, self.extrude = name, width, pad, extrude
        self.items = []  # (name, canvas, pivot)

    def add(self, name, canvas, pivot=(0.5, 0.5)):
        if any(n == name for n, _, _ in self.items):
            raise ValueError("duplicate sprite " + name)
        self.items.append((name, canvas, pivot))

    def pack(self):
        x = y = self.pad
        shelf_h = 0
        rects = []
        for name, cv, pv in self.items:
            if x + cv.w + self.pad > self.width:
                x = self.pad
                y += shelf_h + self.pad
                shelf_h = 0
            rects.append((name, cv, pv, x, y))
            x += cv.w + self.pad
            shelf_h = max(shelf_h, cv.h)
        height = y + shelf_h + self.pad
        out = Canvas(self.width, height)
        meta = {}
        for name, cv, pv, sx, sy in rects:
            for yy in range(-1 if self.extrude else 0, cv.h + (1 if self.extrude else 0)):
                for xx in range(-1 if self.extrude else 0, cv.w + (1 if self.extrude else 0)):
                    c = cv.px[min(max(yy, 0), cv.h - 1)][min(max(xx, 0), cv.w - 1)]
                    out.put(sx + xx, sy + yy, c)
            meta[name] = {"x": sx, "y": sy, "w": cv.w, "h": cv.h,
                          "pivot": [round(pv[0], 4), round(pv[1], 4)]}
        return out, meta

    def write(self, outdir, preview_dir=None):
        img, meta = self.pack()
        write_png(os.path.join(outdir, self.name + ".png"), img)
        doc = {"texture": self.name + ".png", "sprites": meta}
        with open(os.path.join(outdir, self.name + ".json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")
        if preview_dir:
            write_png(os.path.join(preview_dir, self.name + "_x6.png"), self.contact(6))
        return img, meta

    def contact(self, k, per_row=8, gap=4):
        """Preview: every sprite scaled by k on a checker, spaced apart, in sheet order."""
        cw = max(cv.w for _, cv, _ in self.items) + gap
        ch = max(cv.h for _, cv, _ in self.items) + gap
        rows = (len(self.items) + per_row - 1) // per_row
        out = Canvas(cw * per_row * k, ch * rows * k, (20, 18, 26, 255))
        for i, (_, cv, _) in enumerate(self.items):
            big = cv.scaled(k, checker)
            out.blit(big, (i % per_row) * cw * k + gap * k // 2, (i // per_row) * ch * k + gap * k // 2)
        return out


def outline(c, colour="0", solid=160):
    """A 1 px outline (4-neighbourhood) round the solid pixels (alpha >= solid), drawn only on
    clear or faint pixels, so a sprite stands off any background. Returns the canvas."""
    if isinstance(colour, str):
        colour = PAL[colour]
    edge = []
    for y in range(c.h):
        for x in range(c.w):
            if c.px[y][x][3] >= solid:
                continue
            if any(c.get(x + dx, y + dy)[3] >= solid for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                edge.append((x, y))
    for (x, y) in edge:
        under = c.px[y][x]
        c.px[y][x] = blend(under, colour) if under[3] else colour
    return c


def padded(c, n=1):
    """The canvas with n clear pixels added on every side (centre pivots stay put)."""
    out = Canvas(c.w + 2 * n, c.h + 2 * n)
    out.blit(c, n, n)
    return out


def flip(c):
    """Mirror left to right."""
    out = Canvas(c.w, c.h)
    out.px = [row[::-1] for row in c.px]
    return out
