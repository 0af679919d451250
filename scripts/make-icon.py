#!/usr/bin/env python3
"""Draws Kiv's tray icon and writes it as a Windows icon file (res/main.ico).

The artwork is a white pair of beamed eighth notes on a rounded blue-violet
square, rendered at 16, 20, 24, 32, 40, 48 and 64 pixels (the notification
area's small icon at 100, 125, 150, 200 and 250 %, the large one at 100, 150
and 200 %), each size drawn at that size. The program's icon holds each size as
a PNG image with 8-bit colour channels and an alpha channel taken from how much
of each pixel the rounded square covers: soft corners, and a fraction of the
bytes of 24-bit bitmaps with a 1-bit mask. Windows reads PNG images in icon
resources since Vista; a 24-bit PNG without alpha is not read right by Wine 8
(red and blue swap, the corners turn black), so the alpha channel is not
optional. The square is of one colour: a gradient changes every row, which
deflate cannot repeat, and cost kiv.exe more than the 40 and 64 pixel images
together. Each image takes the PNG row filter under which it deflates smallest.
The solid test icons are bitmaps with a mask, the form every loader reads.
Pure Python: the ICO, PNG and BMP bytes are written here (zlib for PNG's
deflate), no imaging library needed.

    python3 scripts/make-icon.py               # regenerates res/main.ico
    python3 scripts/make-icon.py out.ico       # writes elsewhere
    python3 scripts/make-icon.py --solid ff00ff out.ico
                                               # a plain opaque square of one
                                               # colour (used by the tests)
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64)
SUPERSAMPLE = 6


def _in_rounded_square(x, y, margin=0.03, radius=0.22):
    lo, hi = margin, 1.0 - margin
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def _in_note_head(x, y, cx, cy, rx=0.125, ry=0.09, tilt=-0.38):
    dx, dy = x - cx, y - cy
    c, s = math.cos(tilt), math.sin(tilt)
    u = dx * c + dy * s
    v = -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


# Two heads, their stems rising from the heads' right sides, one slanted beam.
HEADS = ((0.34, 0.74), (0.70, 0.66))
STEM_W = 0.065
STEM_TOP = (0.24, 0.16)
BEAM_H = 0.13


def _in_notes(x, y):
    for (cx, cy) in HEADS:
        if _in_note_head(x, y, cx, cy):
            return True
    for i, (cx, cy) in enumerate(HEADS):
        right = cx + 0.112
        if right - STEM_W <= x <= right and STEM_TOP[i] <= y <= cy:
            return True
    x0 = HEADS[0][0] + 0.112 - STEM_W
    x1 = HEADS[1][0] + 0.112
    if x0 <= x <= x1:
        t = (x - x0) / (x1 - x0)
        top = STEM_TOP[0] + t * (STEM_TOP[1] - STEM_TOP[0])
        if top <= y <= top + BEAM_H:
            return True
    return False


BACKGROUND = (0x52, 0x54, 0xd8)


def paint_note(size):
    """Returns rows (top first) of (r, g, b, coverage) for the Kiv artwork, the
    coverage of each pixel by the rounded square from 0.0 to 1.0."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            inside = 0
            note = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if _in_rounded_square(x, y):
                        inside += 1
                        if _in_notes(x, y):
                            note += 1
            bg = BACKGROUND
            a = note / inside if inside else 0.0
            rgb = tuple(int(round(c + (255 - c) * a)) for c in bg)
            row.append(rgb + (inside / (n * n),))
        rows.append(row)
    return rows


def paint_solid(size, rgb):
    return [[rgb + (1.0,) for _ in range(size)] for _ in range(size)]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def _filtered(lines, kind):
    """The image's rows under one PNG filter (0 none, 1 sub, 2 up, 3 average, 4 Paeth), each
    row led by its filter byte."""
    out = bytearray()
    prev = bytes(len(lines[0]))
    for line in lines:
        out.append(kind)
        for x, v in enumerate(line):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            guess = (0, a, b, (a + b) // 2, _paeth(a, b, c))[kind]
            out.append((v - guess) & 0xff)
        prev = line
    return bytes(out)


def _deflate(data):
    """The smallest of zlib's strongest settings: which one wins differs from image to image."""
    packed = []
    for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
        for memory in (8, 9):
            packer = zlib.compressobj(9, zlib.DEFLATED, 15, memory, strategy)
            packed.append(packer.compress(data) + packer.flush())
    return min(packed, key=len)


def png_bytes(rows):
    """One icon image as PNG: 8 bits a channel, colour with alpha (type 6)."""
    size = len(rows)
    lines = [bytes(v for (r, g, b, cover) in row for v in (r, g, b, int(round(cover * 255))))
             for row in rows]
    packed = min((_deflate(_filtered(lines, kind)) for kind in range(5)), key=len)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', packed) + chunk(b'IEND', b''))


def dib_bytes(rows):
    """One icon image: BITMAPINFOHEADER, 24-bit XOR bitmap, 1-bit AND mask."""
    size = len(rows)
    xor_stride = (size * 3 + 3) & ~3
    and_stride = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 24, 0,
                         (xor_stride + and_stride) * size, 0, 0, 0, 0)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        line = bytearray()
        for (r, g, b, cover) in row:
            # The mask is one bit: a pixel is opaque when half of it is covered.
            line += bytes((b, g, r) if cover >= 0.5 else (0, 0, 0))
        line += bytes(xor_stride - len(line))
        xor += line
        bits = bytearray(and_stride)
        for x, (_, _, _, cover) in enumerate(row):
            if cover < 0.5:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images, png=False):
    """images: list of row tables, one per size; PNG images or 24-bit bitmaps."""
    count = len(images)
    out = bytearray(struct.pack('<HHH', 0, 1, count))
    blobs = [png_bytes(rows) if png else dib_bytes(rows) for rows in images]
    bits = 32 if png else 24
    offset = 6 + 16 * count
    for rows, blob in zip(images, blobs):
        size = len(rows)
        dim = 0 if size >= 256 else size
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def write_icon(path, solid=None, sizes=SIZES):
    if solid is not None:
        images = [paint_solid(s, solid) for s in sizes]
    else:
        images = [paint_note(s) for s in sizes]
    with open(path, 'wb') as f:
        f.write(ico_bytes(images, png=solid is None))


def main(argv):
    solid = None
    args = list(argv)
    if args[:1] == ['--solid']:
        hexrgb = args[1]
        solid = (int(hexrgb[0:2], 16), int(hexrgb[2:4], 16), int(hexrgb[4:6], 16))
        args = args[2:]
    here = os.path.dirname(os.path.abspath(__file__))
    path = args[0] if args else os.path.join(here, '..', 'res', 'main.ico')
    write_icon(path, solid)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
