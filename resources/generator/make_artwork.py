#!/usr/bin/env python3
"""Draws Phonodex's artwork and writes it in the formats that the program ships.

The logo of the about window (320 x 240 pixels, 256 colours) is written as a Windows BMP with
RLE8-compressed pixels; the application icon (32 x 32 pixels, 16 colours, 1-bit transparency
mask) as a Windows ICO. For desktop installation the icon is drawn anew at each size of the
hicolor theme and written as PNG: below 48 pixels crisp, in the same 16 colours with no
blended pixel (the 32-pixel PNG has the very pixels of the ICO); from 48 pixels up
antialiased, in the same design, with partly transparent edges and a lit edge inside the
record's dark outline, so that the icon reads on light and dark panels alike.

Everything is drawn by this script with the standard library alone, and only with arithmetic
and square roots (no trigonometry), which IEEE doubles compute the same everywhere: the same
script always writes the same bytes.

    make_artwork.py                  writes logo.bmp, phonodex.ico and phonodex-N.png for
                                     every desktop size N into the resources folder (the
                                     parent of this script's folder)
    make_artwork.py --out DIR        writes these files into DIR instead
    make_artwork.py --dump-logo FILE writes the logo as "indexed8 W H\\n", the 256 palette
                                     colours (R, G, B bytes), then one index byte a pixel,
                                     rows top-down
    make_artwork.py --dump-icon FILE writes the desktop icon as "rgba W H\\n", then R, G, B, A
                                     bytes a pixel, rows top-down (A is 0 or 255 below 48
                                     pixels; a hidden pixel is 0, 0, 0, 0)
    --size N                         with --dump-icon: the icon drawn at N pixels (default 32)

With --dump-logo or --dump-icon, only the dumps are written.
"""

import argparse
import struct
import sys
import zlib
from math import sqrt
from pathlib import Path

TRANSPARENT = -1  # icon canvas value of a pixel that the transparency mask hides

# A 5 x 7 pixel font holding the letters that the artwork writes; rows top-down, "#" is ink.
FONT = {
    " ": "...../...../...../...../...../...../.....",
    "A": ".###./#...#/#...#/#####/#...#/#...#/#...#",
    "C": ".###./#...#/#..../#..../#..../#...#/.###.",
    "D": "####./#...#/#...#/#...#/#...#/#...#/####.",
    "E": "#####/#..../#..../####./#..../#..../#####",
    "G": ".###./#...#/#..../#.###/#...#/#...#/.####",
    "I": ".###./..#../..#../..#../..#../..#../.###.",
    "L": "#..../#..../#..../#..../#..../#..../#####",
    "O": ".###./#...#/#...#/#...#/#...#/#...#/.###.",
    "P": "####./#...#/#...#/####./#..../#..../#....",
    "Q": ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#",
    "S": ".####/#..../#..../.###./....#/....#/####.",
    "T": "#####/..#../..#../..#../..#../..#../..#..",
    "U": "#...#/#...#/#...#/#...#/#...#/#...#/.###.",
    "d": "....#/....#/.##.#/#..##/#...#/#...#/.####",
    "e": "...../...../.###./#...#/#####/#..../.###.",
    "h": "#..../#..../#.##./##..#/#...#/#...#/#...#",
    "n": "...../...../#.##./##..#/#...#/#...#/#...#",
    "o": "...../...../.###./#...#/#...#/#...#/.###.",
    "x": "...../...../#...#/.#.#./..#../.#.#./#...#",
}
GLYPH_W, GLYPH_H = 5, 7


# ---------------------------------------------------------------- colours and palettes

def blend(c0, c1, t):
    """Returns the colour t of the way from c0 to c1 (t in [0, 1]), rounded to bytes."""
    return tuple(int(a + (b - a) * t + 0.5) for a, b in zip(c0, c1))


def ramp(stops, count):
    """Returns count colours spread evenly along the straight segments joining stops."""
    colours = []
    for k in range(count):
        pos = k / (count - 1) * (len(stops) - 1)
        seg = min(int(pos), len(stops) - 2)
        colours.append(blend(stops[seg], stops[seg + 1], pos - seg))
    return colours


def rainbow(hue):
    """Returns a saturated colour for hue in [0, 1): red, yellow, green, cyan, blue, magenta."""
    wheel = [(255, 64, 64), (255, 230, 60), (70, 230, 90), (60, 220, 255), (80, 90, 255),
             (230, 70, 230), (255, 64, 64)]
    pos = (hue % 1.0) * 6
    return blend(wheel[int(pos)], wheel[int(pos) + 1], pos - int(pos))


class Palette:
    """Up to `size` colours allocated as named groups; `shade` maps [0, 1] into a group."""

    def __init__(self, size):
        self.size = size
        self.colours = []
        self.groups = {}

    def add(self, name, colours):
        """Appends colours as group `name`; returns its first index; raises if full."""
        if len(self.colours) + len(colours) > self.size:
            raise ValueError(f"palette full when adding {name}")
        self.groups[name] = (len(self.colours), len(colours))
        self.colours.extend(colours)
        return self.groups[name][0]

    def base(self, name):
        """Returns the first index of group `name`."""
        return self.groups[name][0]

    def shade(self, name, t):
        """Returns the index of group `name` nearest to position t (clamped to [0, 1])."""
        first, count = self.groups[name]
        return first + min(count - 1, max(0, int(t * count)))

    def table(self):
        """Returns the full table of `size` colours, unused entries black."""
        return self.colours + [(0, 0, 0)] * (self.size - len(self.colours))


# ---------------------------------------------------------------- drawing primitives

class Canvas:
    """A grid of palette indices, rows top-down."""

    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [fill] * (width * height)

    def put(self, x, y, value):
        """Sets one pixel; pixels outside the canvas are ignored."""
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = value

    def row(self, y):
        """Returns row y as a list of indices."""
        return self.pixels[y * self.width:(y + 1) * self.width]


def ring(canvas, cx, cy, r_in, r_out, shader):
    """Paints the pixels whose centres lie at a distance d from (cx, cy) with r_in <= d < r_out
    with shader(dx, dy, d); a shader returning None leaves the pixel as it was."""
    for y in range(max(0, int(cy - r_out)), min(canvas.height, int(cy + r_out) + 2)):
        for x in range(max(0, int(cx - r_out)), min(canvas.width, int(cx + r_out) + 2)):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = sqrt(dx * dx + dy * dy)
            if r_in <= d < r_out:
                value = shader(dx, dy, d)
                if value is not None:
                    canvas.put(x, y, value)


def line(canvas, x0, y0, x1, y1, value):
    """Paints the straight line of pixels from (x0, y0) to (x1, y1), both ends included."""
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for k in range(steps + 1):
        canvas.put(x0 + round((x1 - x0) * k / steps), y0 + round((y1 - y0) * k / steps), value)


def text_width(text, scale, spacing):
    """Returns the width in pixels of text drawn by `text` with the same scale and spacing."""
    return len(text) * (GLYPH_W * scale + spacing) - spacing


def text(canvas, x, y, string, scale, spacing, colour):
    """Draws string with its top-left corner at (x, y), each font pixel a scale x scale block,
    glyphs `spacing` pixels apart; colour(row) gives the index for pixel row `row` of the text."""
    for glyph in string:
        rows = FONT[glyph].split("/")
        for gy in range(GLYPH_H):
            for gx in range(GLYPH_W):
                if rows[gy][gx] == "#":
                    for sy in range(scale):
                        for sx in range(scale):
                            row = gy * scale + sy
                            canvas.put(x + gx * scale + sx, y + row, colour(row))
        x += GLYPH_W * scale + spacing


def lobes(dx, dy, d, ux, uy):
    """Returns how strongly a point at (dx, dy), distance d, lies in the two opposite wedges
    along the unit direction (ux, uy): 1 on the axis, falling to 0 at right angles."""
    c = (dx * ux + dy * uy) / d
    c2 = 2 * c * c - 1  # cosine of twice the angle from the axis
    if c2 <= 0:
        return 0.0
    c2 *= c2
    return c2 * c2


# ---------------------------------------------------------------- the logo

LOGO_W, LOGO_H = 320, 240
VINYL = (108, 92, 84)  # centre x, centre y, radius
DISC = (222, 100, 72)


def logo_palette():
    """Returns the logo's palette of 256 colours."""
    pal = Palette(256)
    pal.add("bg", ramp([(0, 0, 0), (14, 12, 38), (44, 36, 96)], 32))
    pal.add("star", ramp([(90, 90, 140), (235, 235, 255)], 3))
    pal.add("vinyl", ramp([(5, 5, 8), (52, 52, 62), (205, 205, 220)], 24))
    pal.add("label", ramp([(80, 6, 14), (196, 28, 40), (255, 150, 125)], 12))
    pal.add("silver", ramp([(70, 76, 92), (178, 184, 198), (246, 248, 255)], 16))
    base = (178, 184, 198)  # the silver that the sheen starts from
    pal.add("rainbow", [blend(base, rainbow(h / 24), (k + 1) / 6)
                        for h in range(24) for k in range(6)])
    # The darkest gold still reads at 4.5:1 or more against the dark background.
    pal.add("gold", ramp([(255, 246, 200), (250, 200, 70), (192, 110, 22)], 16))
    pal.add("outline", [(48, 22, 4)])
    pal.add("shadow", [(4, 3, 12)])
    pal.add("white", [(255, 255, 255)])
    pal.add("tagline", [(196, 190, 228)])
    return pal


def draw_logo():
    """Returns (palette table, canvas) of the logo."""
    pal = logo_palette()
    canvas = Canvas(LOGO_W, LOGO_H, 0)

    # Background: a dark indigo glow behind the discs, fading to black at the bottom edge,
    # which joins the black window under the picture.
    for y in range(LOGO_H):
        for x in range(LOGO_W):
            gx, gy = (x - 165) / 190, (y - 95) / 150
            glow = max(0.0, 1 - sqrt(gx * gx + gy * gy))
            fade = min(1.0, (LOGO_H - 1 - y) / 70)
            canvas.put(x, y, pal.shade("bg", (0.25 + 0.75 * glow) * fade))

    state = 20240229  # a fixed seed: the same stars on every run
    for _ in range(60):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        x, y, level = state % LOGO_W, (state >> 9) % 180, (state >> 20) % 3
        canvas.put(x, y, pal.base("star") + level)

    vx, vy, vr = VINYL

    def vinyl(dx, dy, d):
        if d < 2.5:
            return None  # the spindle hole
        if d < 27:
            t = 0.55 + 0.35 * lobes(dx, dy, d, 0.6, -0.8) - (0.3 if 23.5 < d < 25 else 0)
            if 9 < d < 10.5:
                t += 0.25
            return pal.shade("label", t)
        sheen = lobes(dx, dy, d, 0.6, -0.8)
        if d < 31 or d > vr - 3:
            return pal.shade("vinyl", 0.05 + 0.25 * sheen + (0.1 if d > vr - 1.5 else 0))
        groove = 0.12 if int(d) % 3 == 0 else 0.0
        if any(abs(d - gap) < 1.2 for gap in (46, 60, 71)):
            groove = -0.04  # the smooth bands between tracks
        return pal.shade("vinyl", 0.08 + groove + sheen * (0.55 + 2 * groove))

    ring(canvas, vx, vy, 0, vr, vinyl)

    cx, cy, cr = DISC

    def disc(dx, dy, d):
        if d < 7.5:
            return None  # the centre hole shows what lies behind
        if d < 23:
            t = 0.62 if d < 10 or 15.5 < d < 17 else 0.42  # the clear hub and its ring
            return pal.shade("silver", t + 0.15 * lobes(dx, dy, d, 0.8, 0.6))
        if d < 25 or d > cr - 2.5:
            return pal.shade("silver", 0.9 if d < cr - 1 else 0.35)
        sheen = lobes(dx, dy, d, 0.8, 0.6)
        level = int(sheen * 7) - 1
        if level < 0:  # mirror silver, brightest across the rainbow band
            return pal.shade("silver", 0.55 + 0.4 * lobes(dx, dy, d, -0.6, 0.8))
        across = (dy * 0.8 - dx * 0.6) / d
        hue = int(((d - 25) / (cr - 25) * 0.85 + 0.25 * across) * 24) % 24
        return pal.base("rainbow") + hue * 6 + min(level, 5)

    ring(canvas, cx, cy, 0, cr, disc)

    # A glint on the disc's edge.
    gx, gy = cx - 44, cy - 50
    line(canvas, gx - 7, gy, gx + 7, gy, pal.shade("silver", 0.95))
    line(canvas, gx, gy - 7, gx, gy + 7, pal.shade("silver", 0.95))
    line(canvas, gx - 2, gy - 2, gx + 2, gy + 2, pal.base("white"))
    line(canvas, gx - 2, gy + 2, gx + 2, gy - 2, pal.base("white"))

    # The program's name: gold letters with a dark outline and a drop shadow.
    name, scale = "Phonodex", 4
    nx, ny = (LOGO_W - text_width(name, scale, scale)) // 2, 178
    height = GLYPH_H * scale
    text(canvas, nx + 3, ny + 3, name, scale, scale, lambda row: pal.base("shadow"))
    for ox, oy in ((-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, -1), (-1, 1), (1, 1)):
        text(canvas, nx + ox, ny + oy, name, scale, scale, lambda row: pal.base("outline"))
    text(canvas, nx, ny, name, scale, scale,
         lambda row: pal.shade("gold", row / (height - 1)) if row != 2 else pal.base("white"))

    tagline = "CATALOGUE DE DISQUES"
    tw = text_width(tagline, 1, 2)
    tx, ty = (LOGO_W - tw) // 2, 217
    text(canvas, tx, ty, tagline, 1, 2, lambda row: pal.base("tagline"))
    rule = pal.shade("gold", 0.7)
    line(canvas, 24, ty + 3, tx - 9, ty + 3, rule)
    line(canvas, tx + tw + 8, ty + 3, LOGO_W - 25, ty + 3, rule)
    return pal.table(), canvas


# ---------------------------------------------------------------- the icon

ICON_SIZE = 32  # the window icon; the desktop icons are drawn anew at DESKTOP_ICON_SIZES
DESKTOP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_PALETTE = [
    (0, 0, 0),  # 0: under the transparency mask
    (26, 26, 32), (64, 64, 74), (150, 150, 162),  # 1-3: record, grooves, sheen
    (200, 30, 40), (255, 130, 115),  # 4-5: label
    (188, 194, 206), (240, 242, 250), (116, 122, 136),  # 6-8: disc silver, light, hub
    (255, 80, 60), (255, 220, 60), (80, 220, 90), (60, 200, 255), (90, 90, 255),
    (220, 80, 230),  # 9-14: rainbow
    (6, 6, 10),  # 15: outline
]


def draw_icon(size=ICON_SIZE):
    """Returns the icon drawn on a size x size canvas: ICON_PALETTE indices, TRANSPARENT where
    the mask hides. The drawing is laid out on a 32-pixel grid and scaled by size / 32 before
    it is cut into pixels, so every size is drawn anew, with hard edges and the same 16
    colours; the centres sit on pixel centres and the outline stays at least one pixel wide.
    At 32 pixels this is the window icon."""
    canvas = Canvas(size, size, TRANSPARENT)
    s = size / ICON_SIZE  # pixels per unit of the 32-pixel grid
    radius = 11.5 * s
    outline = radius - max(1, round(s / 2))  # the black rim starts here, in pixels

    def record(dx, dy, d):
        u = d / s
        if u < 1:
            return None
        if u < 4.5:
            return 5 if (dx + dy) / s < -1.5 else 4
        if d > outline:
            return 15
        if lobes(dx, dy, d, 0.6, -0.8) > 0.6:
            return 3
        return 2 if int(u) % 2 == 0 and 5.5 < u < 10 else 1

    def disc(dx, dy, d):
        u = d / s
        if u < 1.8:
            return None  # the hole shows the record or the transparent corner
        if d > outline:
            return 15
        if u < 4.5:
            return 8 if u < 2.8 else 7
        sheen = lobes(dx, dy, d, 0.8, 0.6)
        if sheen > 0.3:
            return 9 + min(5, int((u - 4.5) / 6 * 6))
        return 7 if lobes(dx, dy, d, -0.6, 0.8) > 0.5 else 6

    def centre(c):
        return int(c * s) + 0.5  # the pixel centre nearest below the scaled point

    ring(canvas, centre(11.5), centre(11.5), 0, radius, record)
    ring(canvas, centre(20.5), centre(20.5), 0, radius, disc)
    return canvas


SMOOTH_FROM = 48  # desktop sizes from this one up are drawn antialiased
LIP = (124, 126, 142)  # the record's lit edge, inside its outline: it reads on a dark panel


def smooth_icon_colour(x, y, s):
    """Returns the colour of the smooth icon at point (x, y) of the 32-unit grid, drawn at s
    pixels per unit: an RGB triple, or None where nothing is drawn. The same design as
    draw_icon, in exact geometry: the record centred at (11.5, 11.5), the disc over it at
    (20.5, 20.5), both of radius 11.5; the outline is half a unit wide and at least one
    pixel, and the record has a lit edge of a third of a unit (at least one pixel) inside it."""
    radius = 11.5
    outline = radius - max(0.5, 1 / s)
    lip = outline - max(1 / 3, 1 / s)

    dx, dy = x - 20.5, y - 20.5
    d = sqrt(dx * dx + dy * dy)
    if 1.8 <= d < radius:  # the disc; its hole shows the record or nothing
        if d >= outline:
            return ICON_PALETTE[15]
        if d < 4.5:
            return ICON_PALETTE[8 if d < 2.8 else 7]
        if lobes(dx, dy, d, 0.8, 0.6) > 0.3:
            return ICON_PALETTE[9 + min(5, int((d - 4.5) / 6 * 6))]
        return ICON_PALETTE[7 if lobes(dx, dy, d, -0.6, 0.8) > 0.5 else 6]

    dx, dy = x - 11.5, y - 11.5
    d = sqrt(dx * dx + dy * dy)
    if not 1 <= d < radius:
        return None
    if d < 4.5:
        return ICON_PALETTE[5 if dx + dy < -1.5 else 4]
    if d >= outline:
        return ICON_PALETTE[15]
    if d >= lip:
        return LIP
    if lobes(dx, dy, d, 0.6, -0.8) > 0.6:
        return ICON_PALETTE[3]
    return ICON_PALETTE[2 if int(d) % 2 == 0 and 5.5 < d < 10 else 1]


def draw_smooth_icon(size):
    """Returns the icon drawn antialiased at size x size pixels as R, G, B, A bytes, rows
    top-down: each pixel averages a grid of samples of smooth_icon_colour (n x n with n =
    512 / size, at least 4), so edges and the borders between colours are blended and the
    rim is partly transparent."""
    s = size / ICON_SIZE
    n = max(4, 512 // size)
    offsets = [(k + 0.5) / n for k in range(n)]
    out = bytearray()
    for py in range(size):
        for px in range(size):
            red = green = blue = 0
            covered = 0
            for oy in offsets:
                y = (py + oy) / s
                for ox in offsets:
                    colour = smooth_icon_colour((px + ox) / s, y, s)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered == 0:
                out += bytes(4)
                continue
            out += bytes((int(red / covered + 0.5), int(green / covered + 0.5),
                          int(blue / covered + 0.5), int(255 * covered / (n * n) + 0.5)))
    return bytes(out)


def desktop_icon_rgba(size):
    """Returns the desktop icon of size x size pixels as R, G, B, A bytes: crisp in the 16
    colours below SMOOTH_FROM (at 32 pixels the window icon's very pixels), antialiased from
    it up."""
    if size >= SMOOTH_FROM:
        return draw_smooth_icon(size)
    return icon_rgba(draw_icon(size))


# ---------------------------------------------------------------- file encoders

def rle8(rows):
    """Returns the RLE8 stream of rows (lists of bytes, in the order to store them): runs of
    three or more equal bytes as (count, value), other stretches of three or more as absolute
    blocks padded to a 16-bit boundary, 00 00 after each row and 00 01 at the end."""
    out = bytearray()
    for row in rows:
        i, n = 0, len(row)

        def run_at(j):
            k = j
            while k < n and k - j < 255 and row[k] == row[j]:
                k += 1
            return k - j

        while i < n:
            run = run_at(i)
            if run >= 3:
                out += bytes((run, row[i]))
                i += run
                continue
            j = i
            while j < n and j - i < 255 and run_at(j) < 3:
                j += 1
            if j - i >= 3:
                out += bytes((0, j - i)) + bytes(row[i:j])
                if (j - i) % 2:
                    out.append(0)
            else:
                for k in range(i, j):
                    out += bytes((1, row[k]))
            i = j
        out += b"\x00\x00"
    out += b"\x00\x01"
    return bytes(out)


def info_header(width, height, bits, compression, image_size, colours):
    """Returns a 40-byte BITMAPINFOHEADER."""
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image_size,
                       0, 0, colours, 0)


def colour_table(colours):
    """Returns the colours as BMP colour-table quads (blue, green, red, 0)."""
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


def bmp_rle8(table, canvas):
    """Returns the bytes of an 8-bit RLE8 BMP file of canvas with the 256-colour table."""
    data = rle8([canvas.row(y) for y in reversed(range(canvas.height))])
    offset = 14 + 40 + 4 * len(table)
    return (struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
            + info_header(canvas.width, canvas.height, 8, 1, len(data), len(table))
            + colour_table(table) + data)


def ico_4bit(canvas):
    """Returns the bytes of an ICO file holding canvas as one 16-colour image with its mask."""
    xor, mask = bytearray(), bytearray()
    for y in reversed(range(canvas.height)):
        row = [max(0, v) for v in canvas.row(y)]
        xor += bytes(row[x] << 4 | row[x + 1] for x in range(0, canvas.width, 2))
        bits = 0
        for x, v in enumerate(canvas.row(y)):
            bits |= (v == TRANSPARENT) << (31 - x)
        mask += bits.to_bytes(4, "big")  # 32 pixels fill exactly one 4-byte row
    image = (info_header(canvas.width, 2 * canvas.height, 4, 0, len(xor) + len(mask), 16)
             + colour_table(ICON_PALETTE) + xor + mask)
    entry = struct.pack("<BBBBHHII", canvas.width, canvas.height, 16, 0, 1, 4, len(image),
                        6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def icon_rgba(canvas):
    """Returns the icon's pixels as R, G, B, A bytes, rows top-down."""
    out = bytearray()
    for v in canvas.pixels:
        out += bytes((0, 0, 0, 0)) if v == TRANSPARENT else bytes(ICON_PALETTE[v] + (255,))
    return bytes(out)


def png_rgba(width, height, rgba):
    """Returns the bytes of an 8-bit RGBA PNG file of the given pixels."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    stride = width * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------- command line

def main(argv):
    """Writes the files that the command line asks for; returns the exit status."""
    parser = argparse.ArgumentParser(description="Draws the Phonodex logo and icon.")
    parser.add_argument("--out", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="folder for logo.bmp, phonodex.ico and phonodex-N.png")
    parser.add_argument("--dump-logo", type=Path, help="write the raw indexed logo here")
    parser.add_argument("--dump-icon", type=Path, help="write the raw RGBA icon here")
    parser.add_argument("--size", type=int, default=ICON_SIZE,
                        help="size in pixels of the dumped icon")
    args = parser.parse_args(argv)
    if not 8 <= args.size <= 1024:
        parser.error("--size must lie between 8 and 1024")

    if args.dump_logo or args.dump_icon:
        if args.dump_logo:
            table, logo = draw_logo()
            args.dump_logo.write_bytes(
                f"indexed8 {logo.width} {logo.height}\n".encode()
                + b"".join(bytes(c) for c in table) + bytes(logo.pixels))
        if args.dump_icon:
            args.dump_icon.write_bytes(
                f"rgba {args.size} {args.size}\n".encode() + desktop_icon_rgba(args.size))
        return 0
    table, logo = draw_logo()
    args.out.mkdir(parents=True, exist_ok=True)
    (args.out / "logo.bmp").write_bytes(bmp_rle8(table, logo))
    (args.out / "phonodex.ico").write_bytes(ico_4bit(draw_icon()))
    for size in DESKTOP_ICON_SIZES:
        (args.out / f"phonodex-{size}.png").write_bytes(
            png_rgba(size, size, desktop_icon_rgba(size)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
