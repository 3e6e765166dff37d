"""Reads a BMP file with Pillow and with a plain header parse, and writes what
it found as text lines for the BMP export test:

    size <bytes in the file>
    field <name> <value>          (the headers as stored, little-endian)
    image <width> <height> <mode> (as Pillow opened it)
    colour <index> <red> <green> <blue>
    row <y> <one hex digit per pixel: the palette index>   (top row first)

Usage: read_bmp.py <bmp file> <output file>
"""
import struct
import sys

from PIL import Image

FIELDS = ["signature", "file_size", "reserved", "data_offset", "info_size", "width", "height",
          "planes", "bits", "compression", "data_size", "x_resolution", "y_resolution",
          "colours_used", "colours_important"]


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    lines = ["size %d" % len(data)]
    values = struct.unpack_from("<2sIIIIiiHHIIiiII", data, 0)
    for name, value in zip(FIELDS, values):
        if isinstance(value, bytes):
            value = value.decode("latin-1")
        lines.append("field %s %s" % (name, value))

    image = Image.open(source)
    image.load()
    width, height = image.size
    lines.append("image %d %d %s" % (width, height, image.mode))
    palette = image.getpalette() or []
    for index in range(min(16, len(palette) // 3)):
        red, green, blue = palette[3 * index:3 * index + 3]
        lines.append("colour %d %d %d %d" % (index, red, green, blue))
    pixels = image.load()
    for y in range(height):
        lines.append("row %d %s" % (y, "".join("%x" % pixels[x, y] for x in range(width))))
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
