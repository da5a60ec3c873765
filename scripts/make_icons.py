#!/usr/bin/env python3
"""Draws the application icon and writes every size the packages need.

Run once when the artwork changes; the outputs are committed:
  backend/icons/{32x32.png,128x128.png,128x128@2x.png,icon.icns,icon.ico,32x32.rgba}
  frontend/static/{favicon.ico,apple-touch-icon.png}
"""
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def coverage(size, inside, samples=4):
    """Anti-aliased coverage of a shape given as a predicate on unit coordinates."""
    grid = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    hits += inside(u, v)
            row.append(hits / (samples * samples))
        grid.append(row)
    return grid


def rounded_square(u, v, margin=0.06, radius=0.2):
    lo, hi = margin, 1 - margin
    if not (lo <= u <= hi and lo <= v <= hi):
        return False
    cx = min(max(u, lo + radius), hi - radius)
    cy = min(max(v, lo + radius), hi - radius)
    return (u - cx) ** 2 + (v - cy) ** 2 <= radius ** 2


def page(u, v):
    # A sheet with its top-right corner folded.
    left, right, top, bottom, fold = 0.30, 0.70, 0.22, 0.78, 0.12
    if not (left <= u <= right and top <= v <= bottom):
        return False
    return (right - u) + (v - top) >= fold


def lines(u, v):
    for y in (0.46, 0.56, 0.66):
        if abs(v - y) <= 0.022 and 0.37 <= u <= (0.63 if y != 0.66 else 0.55):
            return True
    return False


def draw(size):
    base = coverage(size, rounded_square)
    sheet = coverage(size, page)
    ink = coverage(size, lines)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            t = y / max(size - 1, 1)
            # Teal, slightly lighter at the top.
            r, g, b = 31 + int(20 * (1 - t)), 95 + int(30 * (1 - t)), 91 + int(25 * (1 - t))
            a = base[y][x]
            s = sheet[y][x]
            r, g, b = (r * (1 - s) + 251 * s, g * (1 - s) + 250 * s, b * (1 - s) + 247 * s)
            k = ink[y][x]
            r, g, b = (r * (1 - k) + 31 * k, g * (1 - k) + 95 * k, b * (1 - k) + 91 * k)
            pixels += bytes((int(r), int(g), int(b), int(round(a * 255))))
    return bytes(pixels)


def png(size, rgba):
    raw = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(blob) + 8) + blob for kind, blob in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = draw(size)
        return cache[size]

    icons = ROOT / "backend" / "icons"
    static = ROOT / "frontend" / "static"
    icons.mkdir(parents=True, exist_ok=True)
    static.mkdir(parents=True, exist_ok=True)
    (icons / "32x32.png").write_bytes(png(32, image(32)))
    (icons / "128x128.png").write_bytes(png(128, image(128)))
    (icons / "128x128@2x.png").write_bytes(png(256, image(256)))
    (icons / "32x32.rgba").write_bytes(image(32))
    (icons / "icon.ico").write_bytes(ico([(s, png(s, image(s))) for s in (16, 24, 32, 48, 64, 256)]))
    (icons / "icon.icns").write_bytes(icns([(b"ic07", png(128, image(128))), (b"ic08", png(256, image(256))),
                                            (b"ic09", png(512, image(512)))]))
    (static / "favicon.ico").write_bytes(ico([(s, png(s, image(s))) for s in (48, 32, 16)]))
    (static / "apple-touch-icon.png").write_bytes(png(180, image(180)))


if __name__ == "__main__":
    main()
