#!/usr/bin/python3
"""Draws the product icon set: a gold honeycomb cell with a dark Z on a rounded dark tile.

Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns and 32x32.rgba (the raw
32 x 32 RGBA pixels that the program embeds as its window icon). Standard library only.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

TILE = (0x18, 0x1B, 0x22)
GOLD = (0xF4, 0xC4, 0x30)
DARK = (0x11, 0x11, 0x11)


def hexagon(cx, cy, r):
    return [(cx + r * math.cos(math.radians(60 * k - 90)), cy + r * math.sin(math.radians(60 * k - 90)))
            for k in range(6)]


# The Z, in unit coordinates of the hexagon's box (0..1).
Z_SHAPE = [(0.30, 0.30), (0.70, 0.30), (0.70, 0.40), (0.44, 0.62), (0.70, 0.62), (0.70, 0.72),
           (0.30, 0.72), (0.30, 0.62), (0.56, 0.40), (0.30, 0.40)]


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def in_rounded_square(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def render(size):
    hexa = hexagon(size / 2, size / 2, size * 0.44)
    zed = [(size * (0.06 + 0.88 * u), size * (0.06 + 0.88 * v)) for u, v in Z_SHAPE]
    samples = 4
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    if not in_rounded_square(x, y, size, size * 0.18):
                        continue
                    colour = TILE
                    if inside(hexa, x, y):
                        colour = DARK if inside(zed, x, y) else GOLD
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
                    acc[3] += 255
            n = samples * samples
            alpha = acc[3] / n
            if alpha == 0:
                pixels += bytes(4)
            else:
                cover = acc[3] / 255
                pixels += bytes([round(acc[0] / cover), round(acc[1] / cover), round(acc[2] / cover), round(alpha)])
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main(folder):
    folder = Path(folder)
    pixels = {size: render(size) for size in (32, 128, 256)}
    pngs = {size: png(size, data) for size, data in pixels.items()}
    (folder / "32x32.png").write_bytes(pngs[32])
    (folder / "128x128.png").write_bytes(pngs[128])
    (folder / "128x128@2x.png").write_bytes(pngs[256])
    (folder / "32x32.rgba").write_bytes(pixels[32])
    (folder / "icon.ico").write_bytes(ico([(32, pngs[32]), (128, pngs[128]), (256, pngs[256])]))
    (folder / "icon.icns").write_bytes(icns([(b"ic07", pngs[128]), (b"ic08", pngs[256])]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
