#!/usr/bin/env python3
"""Draws the program's small images (icon, hand cursor, drag pointer) without any image library."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def hand(x, y):
    """A pointing hand, 32x32: finger up from (8..12), palm below."""
    finger = 8 <= x <= 12 and 1 <= y <= 16
    palm = 6 <= x <= 22 and 14 <= y <= 28
    knuckles = any(k <= x <= k + 3 and 11 <= y <= 16 for k in (13, 17, 20))
    thumb = 3 <= x <= 7 and 17 <= y <= 23
    inside = finger or palm or knuckles or thumb
    if not inside:
        return None
    edge = not all(hand_in(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
    return (0, 0, 0, 255) if edge else (255, 255, 255, 255)


def hand_in(x, y):
    return (8 <= x <= 12 and 1 <= y <= 16) or (6 <= x <= 22 and 14 <= y <= 28) or \
        any(k <= x <= k + 3 and 11 <= y <= 16 for k in (13, 17, 20)) or (3 <= x <= 7 and 17 <= y <= 23)


def arrows(x, y):
    """Up and down arrows for the row drag."""
    cx = 16
    up = 2 <= y <= 12 and abs(x - cx) <= (y - 2)
    down = 19 <= y <= 29 and abs(x - cx) <= (29 - y)
    shaft = 12 <= y <= 19 and abs(x - cx) <= 2
    if up or down or shaft:
        return (20, 60, 160, 255)
    return None


def usb(x, y, size):
    """The application icon: a blue stick with a grey plug."""
    s = size / 32.0
    u, v = x / s, y / s
    body = 6 <= u <= 26 and 11 <= v <= 29
    plug = 10 <= u <= 22 and 2 <= v <= 11
    holes = plug and (12 <= u <= 15 or 17 <= u <= 20) and 4 <= v <= 7
    if holes:
        return (40, 40, 40, 255)
    if plug:
        return (190, 190, 195, 255)
    if body:
        shade = 200 - int((v - 11) * 3)
        return (30, 90, shade, 255)
    return (0, 0, 0, 0)


def bmp_entry(draw, hotspot=None):
    """One 32x32 32-bit image for an ICO or CUR file."""
    w = h = 32
    pixels = b""
    for y in range(h - 1, -1, -1):
        for x in range(w):
            c = draw(x, y) or (0, 0, 0, 0)
            pixels += bytes((c[2], c[1], c[0], c[3]))
    mask = b""
    for y in range(h - 1, -1, -1):
        row = 0
        bits = b""
        for x in range(w):
            transparent = (draw(x, y) or (0, 0, 0, 0))[3] == 0
            row = (row << 1) | (1 if transparent else 0)
            if x % 8 == 7:
                bits += bytes((row,))
                row = 0
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def icon_file(path, draw, kind, hotspot=(0, 0)):
    data = bmp_entry(draw)
    planes, bpp = (hotspot if kind == 2 else (1, 32))
    head = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, planes, bpp, len(data), 6 + 16)
    path.write_bytes(head + entry + data)


def png(path, size, draw):
    raw = b""
    for y in range(size):
        raw += b"\x00" + b"".join(bytes(draw(x, y, size)) for x in range(size))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.write_bytes(out)


if __name__ == "__main__":
    icon_file(HERE / "HAND-M.CUR", hand, 2, hotspot=(10, 1))
    icon_file(HERE / "drag.ico", arrows, 1)
    png(HERE / "pellaro.png", 64, usb)
