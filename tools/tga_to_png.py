#!/usr/bin/env python3
"""Converts an uncompressed true-colour TGA (24 or 32 bits, as the game's screenshots are) into
an RGB PNG, with the standard library only.  Usage: tga_to_png.py in.tga out.png"""
import struct
import sys
import zlib


def read_tga(data):
    if len(data) < 18:
        raise ValueError("too short for a TGA header")
    id_length, colour_map, kind = data[0], data[1], data[2]
    width, height = struct.unpack_from("<HH", data, 12)
    bpp, descriptor = data[16], data[17]
    if colour_map != 0 or kind != 2 or bpp not in (24, 32):
        raise ValueError("not an uncompressed true-colour TGA")
    step = bpp // 8
    first = 18 + id_length
    if width == 0 or height == 0 or len(data) < first + width * height * step:
        raise ValueError("the pixels are cut short")
    top_down = descriptor & 0x20
    rows = []
    for row in range(height):
        start = first + row * width * step
        line = bytearray(width * 3)
        for x in range(width):
            b, g, r = data[start + x * step:start + x * step + 3]
            line[x * 3:x * 3 + 3] = bytes((r, g, b))
        rows.append(bytes(line))
    if not top_down:
        rows.reverse()
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: tga_to_png.py in.tga out.png")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        width, height, rows = read_tga(data)
    except ValueError as e:
        sys.exit("tga_to_png: %s: %s" % (sys.argv[1], e))
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
