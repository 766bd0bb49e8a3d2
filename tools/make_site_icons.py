#!/usr/bin/env python3
"""Draws the site's icons, the help screen's line-art logo, as PNGs.

    tools/make_site_icons.py src/platform/web/site

Run once and the PNGs kept in the tree: the drawing needs nothing but
Python, and the same script gives the same bytes.
"""
import math
import struct
import sys
import zlib

# The logo as the help screen draws it; every slash is a stroke across its
# character cell.
LOGO = [
    "        /\\",
    " /\\  /\\/ /",
    " \\/ /  \\/",
    "   / /\\ \\",
    "  / /\\/\\/",
    "  \\/",
]
BACKGROUND = (0x11, 0x11, 0x11)
STROKE = (0x63, 0xB3, 0xED)
# A console cell is taller than it is wide.
CELL_ASPECT = 1.5


def strokes():
    for row, line in enumerate(LOGO):
        for column, character in enumerate(line):
            if character == "/":
                yield (column, row + 1), (column + 1, row)
            elif character == "\\":
                yield (column, row), (column + 1, row + 1)


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def draw(size, share):
    segments = list(strokes())
    columns = max(max(a[0], b[0]) for a, b in segments)
    first_column = min(min(a[0], b[0]) for a, b in segments)
    rows = len(LOGO)
    width_cells = columns - first_column
    height_cells = rows * CELL_ASPECT
    # The logo fills the middle share of the icon's width: 70% for an icon
    # shown as it is, inside the round mask some launchers cut; less for a
    # maskable one, whose every stroke must lie within the middle circle of
    # 80% that any launcher's mask keeps.
    scale = share * size / max(width_cells, height_cells)
    left = (size - width_cells * scale) / 2 - first_column * scale
    top = (size - height_cells * scale) / 2
    placed = [((left + ax * scale, top + ay * CELL_ASPECT * scale), (left + bx * scale, top + by * CELL_ASPECT * scale))
              for (ax, ay), (bx, by) in segments]
    half_width = size / 48
    rows_out = []
    for y in range(size):
        row = bytearray([0])  # filter: none
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            nearest = min(distance_to_segment(px, py, *a, *b) for a, b in placed)
            # Edge coverage of a pixel, for smooth strokes.
            cover = max(0.0, min(1.0, half_width + 0.5 - nearest))
            row.extend(round(bg + (fg - bg) * cover) for bg, fg in zip(BACKGROUND, STROKE))
        rows_out.append(bytes(row))
    return b"".join(rows_out)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    folder = sys.argv[1]
    for size in (192, 512):
        with open(f"{folder}/icon-{size}.png", "wb") as out:
            out.write(png(size, draw(size, 0.7)))
    with open(f"{folder}/icon-maskable-512.png", "wb") as out:
        out.write(png(512, draw(512, 0.5)))


if __name__ == "__main__":
    main()
