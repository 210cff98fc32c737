#!/usr/bin/env python3
"""Draws the library's application icon and the marquee animation strip.

Usage: gen_images.py <output .ico> <output .bmp>
The icon (sizes 16 and 32, 32-bit with alpha) shows a printer with a green arrow; the strip is a
24-bit bitmap of 132 x 22 pixels: six 22 x 22 frames of a dot running round a ring, on white (the
colour the control treats as transparent).
"""
import math
import struct
import sys

WHITE = (255, 255, 255)


def icon_pixels(size):
    """RGBA rows, top row first."""
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            fx, fy = (x + 0.5) / s, (y + 0.5) / s
            colour = None
            if 6 <= fx <= 26 and 4 <= fy <= 11:          # paper
                colour = (250, 250, 250, 255)
            if 3 <= fx <= 29 and 11 <= fy <= 23:         # body
                colour = (70, 90, 120, 255)
            if 7 <= fx <= 25 and 19 <= fy <= 21:         # output slot
                colour = (30, 40, 55, 255)
            if 8 <= fx <= 24 and 23 <= fy <= 28:         # output paper
                colour = (240, 240, 240, 255)
            if (fx - 23) ** 2 + (fy - 8) ** 2 <= 30:     # update badge
                colour = (40, 160, 70, 255)
                if 21 <= fx <= 25 and 5 <= fy <= 10 and abs(fx - 23) <= (fy - 5) * 0.6 + 0.4:
                    colour = (255, 255, 255, 255)
            row.append(colour or (0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_image(size):
    rows = icon_pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def write_ico(path):
    images = [(size, icon_image(size)) for size in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


def strip_pixels(frames=6, size=22):
    width = frames * size
    pixels = [[WHITE] * width for _ in range(size)]
    centre, radius = (size - 1) / 2.0, 7.0
    for frame in range(frames):
        for dot in range(frames):
            angle = 2 * math.pi * dot / frames - math.pi / 2
            cx, cy = centre + radius * math.cos(angle), centre + radius * math.sin(angle)
            lead = (dot - frame) % frames == 0
            r = 3.0 if lead else 2.0
            colour = (30, 110, 200) if lead else (160, 180, 205)
            for y in range(size):
                for x in range(size):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                        pixels[y][frame * size + x] = colour
    return pixels


def write_bmp(path):
    pixels = strip_pixels()
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        body += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + body)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    write_ico(sys.argv[1])
    write_bmp(sys.argv[2])
