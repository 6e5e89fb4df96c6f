#!/usr/bin/env python3
"""Draws every picture Zazozid uses (window frame, ground, alert icon, file icon, application icon).

Only the Python standard library is needed: a tiny RGBA canvas with 4x4 supersampling and a PNG
writer. Run it again after changing a drawing; it rewrites the PNG files in resources/zazozid/ and the
application icon in packaging/.

    python3 resources/make/zazozid-images.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "zazozid"))
PKG = os.path.normpath(os.path.join(HERE, "..", "..", "packaging"))

# Card stock, ink and frame colours shared by every picture, so the window and its icons match.
CARD = (236, 222, 178)
CARD_DARK = (214, 196, 146)
INK = (70, 52, 32)
FRAME = (96, 70, 44)
FRAME_LIGHT = (150, 116, 78)
STEEL = (120, 128, 138)
STEEL_LIGHT = (184, 192, 200)
HOLE = (40, 34, 28)

SS = 4  # supersampling factor


class Canvas:
    """An RGBA picture drawn at SS times its size and averaged down when saved."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [list(fill) for _ in range(self.W * self.H)]

    def _put(self, x, y, rgba):
        if 0 <= x < self.W and 0 <= y < self.H:
            p = self.px[y * self.W + x]
            a = rgba[3] / 255.0 if len(rgba) == 4 else 1.0
            for i in range(3):
                p[i] = p[i] * (1 - a) + rgba[i] * a
            p[3] = min(255, p[3] * (1 - a) + 255 * a)

    def rect(self, x, y, w, h, rgba):
        """Fills the rectangle given in final pixels (fractions allowed)."""
        x0, y0 = int(round(x * SS)), int(round(y * SS))
        x1, y1 = int(round((x + w) * SS)), int(round((y + h) * SS))
        for yy in range(max(0, y0), min(self.H, y1)):
            for xx in range(max(0, x0), min(self.W, x1)):
                self._put(xx, yy, rgba)

    def round_rect(self, x, y, w, h, r, rgba):
        x0, y0, x1, y1 = x * SS, y * SS, (x + w) * SS, (y + h) * SS
        rr = r * SS
        for yy in range(max(0, int(y0)), min(self.H, int(y1 + 0.5))):
            for xx in range(max(0, int(x0)), min(self.W, int(x1 + 0.5))):
                cx = min(max(xx + 0.5, x0 + rr), x1 - rr)
                cy = min(max(yy + 0.5, y0 + rr), y1 - rr)
                if (xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= rr * rr:
                    self._put(xx, yy, rgba)

    def circle(self, cx, cy, r, rgba):
        cx, cy, r = cx * SS, cy * SS, r * SS
        for yy in range(max(0, int(cy - r)), min(self.H, int(cy + r) + 1)):
            for xx in range(max(0, int(cx - r)), min(self.W, int(cx + r) + 1)):
                if (xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= r * r:
                    self._put(xx, yy, rgba)

    def polygon(self, pts, rgba):
        """Fills a convex or concave polygon (even-odd rule) given in final pixels."""
        P = [(px * SS, py * SS) for px, py in pts]
        ys = [p[1] for p in P]
        for yy in range(max(0, int(min(ys))), min(self.H, int(max(ys)) + 1)):
            fy = yy + 0.5
            xs = []
            for i in range(len(P)):
                (ax, ay), (bx, by) = P[i], P[(i + 1) % len(P)]
                if (ay <= fy < by) or (by <= fy < ay):
                    xs.append(ax + (fy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for xx in range(max(0, int(xs[i] + 0.5)), min(self.W, int(xs[i + 1] + 0.5))):
                    self._put(xx, yy, rgba)

    def vgradient(self, x, y, w, h, top, bottom):
        for i in range(int(h * SS)):
            t = i / max(1, h * SS - 1)
            c = tuple(int(top[k] * (1 - t) + bottom[k] * t) for k in range(3)) + (255,)
            self.rect(x, y + i / SS, w, 1 / SS, c)

    def save(self, path):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SS):
                    for sx in range(SS):
                        p = self.px[(y * SS + sy) * self.W + x * SS + sx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                if acc[3] > 0:
                    row += bytes(int(round(acc[i] / acc[3])) for i in range(3))
                else:
                    row += b"\0\0\0"
                row.append(int(round(acc[3] / (SS * SS))))
            rows.append(bytes(row))
        write_png(path, self.w, self.h, b"".join(rows))


def write_png(path, w, h, raw):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    print("wrote", os.path.relpath(path))


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


# ---- window frame -------------------------------------------------------------------------------
BAND = 26     # height of both bands and of the corner pieces
CORNER = 34   # width of the corner pieces


def ground():
    """Card stock with faint fibres; tiles without seams because every mark wraps."""
    c = Canvas(64, 64, rgba(CARD))
    seed = 7
    for _ in range(90):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % 64
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % 64
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        length = 2 + seed % 5
        shade = rgba(CARD_DARK, 70)
        for i in range(length):
            c.rect((x + i) % 64, y, 1, 0.5, shade)
    return c


def band(top):
    """A wooden rail with a row of sprocket-like holes, as on a card reader's hopper guide."""
    c = Canvas(32, BAND)
    if top:
        c.vgradient(0, 0, 32, BAND, FRAME_LIGHT, FRAME)
        c.rect(0, BAND - 2, 32, 2, rgba(INK))
    else:
        c.vgradient(0, 0, 32, BAND, FRAME, FRAME_LIGHT)
        c.rect(0, 0, 32, 2, rgba(INK))
    c.round_rect(10, BAND / 2 - 4, 12, 8, 2, rgba(HOLE, 200))
    c.rect(10, BAND / 2 - 4, 12, 1, rgba(INK, 120))
    return c


def corner(top, left):
    """A steel bracket over the rail's end, with a screw."""
    c = Canvas(CORNER, BAND)
    c.vgradient(0, 0, CORNER, BAND, FRAME_LIGHT if top else FRAME, FRAME if top else FRAME_LIGHT)
    edge_y = BAND - 2 if top else 0
    c.rect(0, edge_y, CORNER, 2, rgba(INK))
    x0 = 2 if left else 6
    c.round_rect(x0, 3, CORNER - 8, BAND - 6, 4, rgba(STEEL))
    c.round_rect(x0 + 1, 4, CORNER - 10, (BAND - 8) / 2, 3, rgba(STEEL_LIGHT, 160))
    sx, sy = x0 + (CORNER - 8) / 2, BAND / 2
    c.circle(sx, sy, 5, rgba(INK))
    c.circle(sx, sy, 4, rgba(STEEL_LIGHT))
    c.polygon([(sx - 3.5, sy - 0.8), (sx + 3.5, sy - 0.8), (sx + 3.5, sy + 0.8), (sx - 3.5, sy + 0.8)],
              rgba(INK))
    return c


# ---- icons ----------------------------------------------------------------------------------------
def punched_card(c, x, y, w, h, holes_seed=3, ink=True):
    """An 80-column card seen flat: clipped top-left corner, printed column ticks, a few punches."""
    cut = h * 0.18
    c.polygon([(x + cut, y), (x + w, y), (x + w, y + h), (x, y + h), (x, y + cut)], rgba(INK))
    b = max(1.0, w / 64)
    c.polygon([(x + cut + b * 0.4, y + b), (x + w - b, y + b), (x + w - b, y + h - b),
               (x + b, y + h - b), (x + b, y + cut + b * 0.4)], rgba(CARD))
    rows = 12
    cols = 20
    cw = (w - 4 * b) / cols
    rh = (h - 4 * b) / rows
    seed = holes_seed
    for col in range(cols):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        punches = {seed % rows}
        if seed % 3 == 0:
            punches.add((seed // 7) % 3)
        for r in range(rows):
            cx = x + 2 * b + col * cw + cw * 0.25
            cy = y + 2 * b + r * rh + rh * 0.2
            if r in punches and not (cx < x + cut * 1.2 and cy < y + cut * 1.2):
                c.rect(cx, cy, cw * 0.5, rh * 0.6, rgba(HOLE))
            elif ink and r >= 2 and col % 2 == 0:
                c.rect(cx + cw * 0.15, cy + rh * 0.2, cw * 0.2, rh * 0.2, rgba(CARD_DARK))


def app_icon(size):
    c = Canvas(size, size)
    s = size / 128.0
    c.round_rect(6 * s, 10 * s, 116 * s, 108 * s, 14 * s, rgba(FRAME))
    c.round_rect(9 * s, 13 * s, 110 * s, 50 * s, 12 * s, rgba(FRAME_LIGHT, 180))
    punched_card(c, 16 * s, 26 * s, 96 * s, 46 * s, holes_seed=11)
    punched_card(c, 22 * s, 50 * s, 96 * s, 46 * s, holes_seed=29)
    c.round_rect(14 * s, 100 * s, 100 * s, 10 * s, 4 * s, rgba(STEEL))
    c.circle(106 * s, 105 * s, 3 * s, (90, 200, 90, 255))
    return c


def reader_icon():
    """The card reader itself: hopper on the right, stacker on the left, a lit start button."""
    c = Canvas(128, 128)
    c.round_rect(8, 58, 112, 56, 8, rgba(STEEL))
    c.round_rect(10, 60, 108, 20, 6, rgba(STEEL_LIGHT, 170))
    c.rect(8, 104, 112, 10, rgba(INK, 200))
    # hopper with a stack of cards
    c.polygon([(66, 20), (112, 20), (112, 60), (66, 60)], rgba(FRAME))
    for i in range(6):
        c.rect(70, 26 + i * 5.5, 38, 4, rgba(CARD))
        c.rect(70, 29 + i * 5.5, 38, 1, rgba(CARD_DARK))
    # stacker with cards already read
    c.polygon([(14, 34), (56, 34), (56, 60), (14, 60)], rgba(FRAME))
    for i in range(4):
        c.rect(18, 38 + i * 5.5, 34, 4, rgba(CARD))
    c.circle(24, 92, 6, rgba(INK))
    c.circle(24, 92, 4.5, (90, 200, 90, 255))
    c.circle(42, 92, 6, rgba(INK))
    c.circle(42, 92, 4.5, (210, 70, 60, 255))
    c.round_rect(64, 88, 46, 8, 3, rgba(INK))
    return c


def file_icon():
    """A raw card capture on disk: a sheet with a card over it."""
    c = Canvas(128, 128)
    c.polygon([(24, 8), (86, 8), (108, 30), (108, 120), (24, 120)], rgba(INK))
    c.polygon([(26, 10), (85, 10), (106, 31), (106, 118), (26, 118)], (250, 250, 246, 255))
    c.polygon([(85, 10), (106, 31), (85, 31)], (210, 210, 204, 255))
    for i in range(6):
        c.rect(34, 40 + i * 8, 62, 2, (170, 170, 166, 255))
    punched_card(c, 10, 70, 100, 48, holes_seed=5)
    return c


def main():
    ground().save(os.path.join(RES, "leFond.png"))
    band(top=False).save(os.path.join(RES, "bottom_middle.png"))
    band(top=True).save(os.path.join(RES, "top_middle.png"))
    corner(top=False, left=True).save(os.path.join(RES, "bottom_left.png"))
    corner(top=False, left=False).save(os.path.join(RES, "bottom_right.png"))
    corner(top=True, left=True).save(os.path.join(RES, "top_left.png"))
    corner(top=True, left=False).save(os.path.join(RES, "top_right.png"))
    reader_icon().save(os.path.join(RES, "Documa.png"))
    file_icon().save(os.path.join(RES, "Punched1.png"))
    app_icon(128).save(os.path.join(RES, "zazozid.png"))
    for size in (48, 256):
        app_icon(size).save(os.path.join(PKG, "zazozid-%d.png" % size))


if __name__ == "__main__":
    main()
