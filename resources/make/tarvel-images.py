#!/usr/bin/env python3
"""Draws Tarvel's images (window background pieces, the reader icon and the application icon).

Only the Python standard library is used (zlib + struct PNG writer), so the pictures can be regenerated on
any machine:  python3 resources/make/tarvel-images.py [OUTPUT_FOLDER]
The default output folder is resources/tarvel; the application icons also go to packaging/.
Every drawing is deterministic: running the script twice gives identical files.
"""
import math
import os
import random
import struct
import sys
import zlib

SS = 4  # supersampling per axis: shapes are antialiased by counting covered sub-pixels


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        # premultiplied would be cleaner, but every shape is composited source-over onto this buffer,
        # which stays straight RGBA in floats 0..1
        self.px = [[list(c / 255.0 for c in fill) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, rgba, cover):
        if cover <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b, a = (c / 255.0 for c in rgba)
        a *= cover
        d = self.px[y][x]
        out_a = a + d[3] * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            d[i] = (c * a + d[i] * d[3] * (1 - a)) / out_a
        d[3] = out_a

    def shape(self, inside, bbox, rgba):
        """Fills every pixel of bbox by the fraction of its sub-pixels for which inside(x, y) holds."""
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        step = 1.0 / SS
        for y in range(y0, y1):
            for x in range(x0, x1):
                n = 0
                for sy in range(SS):
                    py = y + (sy + 0.5) * step
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) * step, py):
                            n += 1
                if n:
                    self.blend(x, y, rgba, n / (SS * SS))

    def rect(self, x, y, w, h, rgba):
        self.shape(lambda px, py: x <= px < x + w and y <= py < y + h, (x, y, x + w, y + h), rgba)

    def rounded(self, x, y, w, h, r, rgba):
        def inside(px, py):
            if not (x <= px < x + w and y <= py < y + h):
                return False
            cx = min(max(px, x + r), x + w - r)
            cy = min(max(py, y + r), y + h - r)
            return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
        self.shape(inside, (x, y, x + w, y + h), rgba)

    def circle(self, cx, cy, r, rgba, inner=0.0):
        def inside(px, py):
            d = (px - cx) ** 2 + (py - cy) ** 2
            return inner * inner <= d <= r * r
        self.shape(inside, (cx - r, cy - r, cx + r, cy + r), rgba)

    def polygon(self, pts, rgba):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(px, py):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), rgba)

    def vgradient(self, x, y, w, h, top, bottom):
        for yy in range(max(0, y), min(self.h, y + h)):
            t = (yy - y) / max(1, h - 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            for xx in range(max(0, x), min(self.w, x + w)):
                self.blend(xx, yy, c, 1.0)

    def png(self):
        raw = bytearray()
        for row in self.px:
            raw.append(0)  # filter: none
            for r, g, b, a in row:
                raw += bytes(max(0, min(255, round(v * 255))) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.png())


# Colours of the paper tape and of the reader.
TAPE = (238, 214, 140, 255)
TAPE_EDGE = (196, 168, 92, 255)
HOLE = (52, 46, 40, 255)
STEEL = (120, 128, 138, 255)
STEEL_DARK = (70, 76, 84, 255)
STEEL_LIGHT = (180, 188, 196, 255)

# The ASCII letters punched along the bands and the icons: "TARVEL" as 8-channel frames.
WORD = [ord(c) for c in "TARVEL"]


def ground_tile():
    """Ic128: a quiet, seamless paper-like ground so that labels stay legible on it."""
    c = Canvas(128, 128, (236, 232, 222, 255))
    rnd = random.Random(1963)
    # fibres: short, faint strokes; they wrap around the edges so the tile repeats without seams
    for _ in range(260):
        x, y = rnd.uniform(0, 128), rnd.uniform(0, 128)
        shade = rnd.choice([(200, 192, 176, 40), (255, 255, 250, 60), (180, 170, 150, 28)])
        for k in range(rnd.randint(3, 9)):
            px, py = int(x + k) % 128, int(y + k * rnd.uniform(-0.4, 0.4)) % 128
            c.blend(px, py, shade, 1.0)
    return c


def band_tile(height, top):
    """One 16-point repeat of a strip of paper tape: the sprocket row and the punched channels."""
    c = Canvas(16, height, (0, 0, 0, 0))
    margin = 3
    y0, y1 = (0, height - margin) if top else (margin, height)
    c.rect(0, y0, 16, y1 - y0, TAPE)
    edge_y = y1 - 1 if top else y0
    c.rect(0, edge_y, 16, 1, TAPE_EDGE)
    # a soft shadow on the window side of the strip
    shadow_y = y1 if top else y0 - margin
    for i in range(margin):
        alpha = 60 - 18 * i if top else 24 + 18 * i
        c.rect(0, shadow_y + i, 16, 1, (60, 50, 30, alpha))
    # sprocket hole between channels 3 and 4, as on eight-channel tape
    mid = (y0 + y1) / 2.0
    c.circle(8, mid, 1.4, HOLE)
    return c


def band_with_word(width, height, top):
    """A corner piece: the same strip with a few punched frames, so the band looks like real tape."""
    c = Canvas(width, height, (0, 0, 0, 0))
    tile = band_tile(height, top)
    for x in range(width):
        for y in range(height):
            r, g, b, a = tile.px[y][x % 16]
            c.px[y][x] = [r, g, b, a]
    margin = 3
    y0, y1 = (0, height - margin) if top else (margin, height)
    pitch = (y1 - y0 - 4) / 8.0
    for i, code in enumerate(WORD[: width // 8]):
        x = 4 + i * 8
        for ch in range(8):
            if code >> ch & 1:
                c.circle(x, y0 + 2 + pitch * (ch + 0.5), 2.0, HOLE)
    return c


def reader_icon(size):
    """trp125b: a photoelectric tape reader with a strip of tape running through its read head."""
    s = size / 128.0
    c = Canvas(size, size)
    # body
    c.rounded(8 * s, 30 * s, 112 * s, 78 * s, 10 * s, STEEL_DARK)
    c.rounded(10 * s, 32 * s, 108 * s, 72 * s, 8 * s, STEEL)
    c.rect(14 * s, 36 * s, 100 * s, 3 * s, STEEL_LIGHT)
    # tape entering from the left, crossing the head, leaving to the right
    c.polygon([(0, 52 * s), (128 * s, 52 * s), (128 * s, 76 * s), (0, 76 * s)], TAPE)
    c.rect(0, 52 * s, 128 * s, 1.2 * s, TAPE_EDGE)
    c.rect(0, 75 * s, 128 * s, 1.2 * s, TAPE_EDGE)
    for i, code in enumerate(WORD):
        x = 12 * s + i * 19 * s
        c.circle(x, 64 * s, 0.9 * s, HOLE)  # sprocket
        for ch in range(5):
            if code >> ch & 1:
                c.circle(x, 55.5 * s + ch * 2.6 * s + (1.5 * s if ch >= 3 else 0), 1.5 * s, HOLE)
    # read head: a dark block with a lamp
    c.rounded(50 * s, 44 * s, 28 * s, 40 * s, 4 * s, (40, 44, 50, 235))
    c.circle(64 * s, 50 * s, 4 * s, (255, 214, 90, 255))
    c.circle(64 * s, 50 * s, 2 * s, (255, 250, 220, 255))
    # control buttons
    c.circle(26 * s, 94 * s, 5 * s, (70, 160, 80, 255))
    c.circle(42 * s, 94 * s, 5 * s, (200, 70, 60, 255))
    c.rect(84 * s, 90 * s, 26 * s, 8 * s, (30, 34, 38, 255))
    c.rect(86 * s, 92 * s, 10 * s, 4 * s, (90, 220, 120, 255))
    return c


def app_icon(size):
    """The application icon: a reel of tape with its end unrolled and punched."""
    s = size / 256.0
    c = Canvas(size, size)
    # unrolled tape first, so the reel covers its start
    c.polygon([(120 * s, 150 * s), (250 * s, 196 * s), (240 * s, 236 * s), (104 * s, 192 * s)], TAPE)
    c.polygon([(120 * s, 150 * s), (250 * s, 196 * s), (248 * s, 200 * s), (118 * s, 154 * s)], TAPE_EDGE)
    # punched frames along the tape: eight channels across its width
    ux, uy = (130.0, 46.0)
    ln = math.hypot(ux, uy)
    ux, uy = ux / ln, uy / ln      # along the tape
    vx, vy = (-16.0, 42.0)
    vl = math.hypot(vx, vy)
    vx, vy = vx / vl, vy / vl      # across the tape
    for i, code in enumerate(WORD):
        t = 22 + i * 16
        bx, by = 120 + ux * t + vx * 4, 150 + uy * t + vy * 4
        for ch in range(8):
            off = 4 + ch * 4.4 + (2 if ch >= 3 else 0)
            if code >> ch & 1:
                c.circle((bx + vx * off) * s, (by + vy * off) * s, 2.0 * s, HOLE)
        c.circle((bx + vx * 16.4) * s, (by + vy * 16.4) * s, 1.6 * s, HOLE)  # sprocket
    # reel
    c.circle(100 * s, 110 * s, 92 * s, (58, 64, 72, 255))
    c.circle(100 * s, 110 * s, 86 * s, TAPE)
    for k in range(1, 9):
        c.circle(100 * s, 110 * s, (36 + k * 6) * s, TAPE_EDGE, inner=(35.3 + k * 6) * s)
    c.circle(100 * s, 110 * s, 34 * s, STEEL)
    c.circle(100 * s, 110 * s, 12 * s, (40, 44, 50, 255))
    for a in range(3):
        ang = a * 2 * math.pi / 3
        cx, cy = 100 + 23 * math.cos(ang), 110 + 23 * math.sin(ang)
        c.circle(cx * s, cy * s, 6 * s, STEEL_DARK)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "tarvel")
    pkg = os.path.join(root, "packaging")
    os.makedirs(out, exist_ok=True)

    band_h = 22
    images = {
        "Ic128.png": ground_tile(),
        "top_middle.png": band_tile(band_h, top=True),
        "bottom_middle.png": band_tile(band_h, top=False),
        "top_left.png": band_with_word(48, band_h, top=True),
        "top_right.png": band_with_word(48, band_h, top=True),
        "bottom_left.png": band_with_word(48, band_h, top=False),
        "bottom_right.png": band_with_word(48, band_h, top=False),
        "trp125b.png": reader_icon(128),
        "tarvel.png": app_icon(256),
    }
    for name, canvas in images.items():
        canvas.save(os.path.join(out, name))
    if len(sys.argv) <= 1:
        for size in (48, 128, 256):
            app_icon(size).save(os.path.join(pkg, "tarvel-%d.png" % size))


if __name__ == "__main__":
    main()
