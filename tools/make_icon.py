#!/usr/bin/env python3
"""Writes the Windows icon file (.ico) from the console's XPM pictures.

usage: make_icon.py OUTPUT.ico PICTURE.xpm [PICTURE.xpm ...]

Each picture becomes one image of 16 colours (4 bits a pixel, the standard
16-colour palette) with its transparency mask, as old and new Windows alike
draw it. The pictures may use only colours of that palette and "None".
"""
import re
import struct
import sys

# The 16-colour palette, in the order Windows' own 4-bit icons use.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


def read_xpm(path):
    """The picture as (width, height, rows of palette indices or None)."""
    with open(path, encoding="ascii") as source:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', source.read())
    width, height, colours, chars = (int(v) for v in strings[0].split()[:4])
    table = {}
    for line in strings[1:1 + colours]:
        key, rest = line[:chars], line[chars:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            table[key] = None
            continue
        rgb = int(value.lstrip("#"), 16)
        if rgb not in PALETTE:
            sys.exit(f"{path}: colour {value} is not one of the 16 icon colours")
        table[key] = PALETTE.index(rgb)
    rows = []
    for line in strings[1 + colours:1 + colours + height]:
        rows.append([table[line[x * chars:(x + 1) * chars]] for x in range(width)])
    if len(rows) != height or any(len(row) != width for row in rows):
        sys.exit(f"{path}: the picture is not {width} x {height}")
    return width, height, rows


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def icon_image(width, height, rows):
    """One image of the icon file: header, palette, colours and mask, bottom row first."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0)
                       for c in PALETTE)
    colours = b""
    mask = b""
    for row in reversed(rows):
        pixels = [0 if p is None else p for p in row] + [0]
        colours += padded(bytes((pixels[x] << 4) | pixels[x + 1] for x in range(0, width, 2)))
        bits = 0
        line = b""
        for x, p in enumerate(row):
            bits = (bits << 1) | (p is None)
            if x % 8 == 7:
                line += bytes([bits])
                bits = 0
        mask += padded(line)
    return header + palette + colours + mask


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__.strip().splitlines()[2])
    pictures = [read_xpm(path) for path in argv[2:]]
    images = [icon_image(*picture) for picture in pictures]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for (width, height, _), image in zip(pictures, images):
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4,
                                 len(image), offset)
        offset += len(image)
    with open(argv[1], "wb") as out:
        out.write(directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv)
