#!/usr/bin/env python3
"""Writes the small icon files of the icon reader's fuzz seeds: one image each, 16 x 16, of every depth the
reader takes, with a mask whose right half is transparent, and one PNG-compressed image."""
import struct
import sys
import zlib
from pathlib import Path


def bitmap_icon(bits, alpha=0):
    side = 16
    palette = b""
    if bits <= 8:
        palette = b"".join(struct.pack("<BBBB", i, 255 - i, 128, 0) for i in range(1 << bits))
    stride = ((side * bits + 31) // 32) * 4
    rows = b""
    for y in range(side):
        if bits == 32:
            row = bytes([0x10, 0x20, 0xC0, alpha]) * side
        elif bits == 24:
            row = bytes([0x10, 0x20, 0xC0]) * side
        else:
            row = bytes((x * 37 + y) & 0xFF for x in range(stride))
        rows += row[:stride].ljust(stride, b"\0")
    mask_stride = ((side + 31) // 32) * 4
    mask = (bytes([0x00, 0xFF]) + b"\0" * (mask_stride - 2)) * side
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, bits, 0, len(rows) + len(mask), 0, 0, 0, 0)
    return side, bits, header + palette + rows + mask


def png_icon():
    side = 16
    raw = b"".join(b"\0" + b"".join(bytes([200, 30, 30, 255 if x < 8 else 0]) for x in range(side)) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    return side, 32, png


def icon_file(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for side, bits, data in images:
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for bits in (1, 4, 8, 24, 32):
        (folder / f"bitmap{bits}.ico").write_bytes(icon_file([bitmap_icon(bits)]))
    (folder / "alpha32.ico").write_bytes(icon_file([bitmap_icon(32, 128)]))
    (folder / "png.ico").write_bytes(icon_file([png_icon()]))
    (folder / "two.ico").write_bytes(icon_file([bitmap_icon(8), bitmap_icon(32, 255)]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[3] / "fuzz" / "corpus" / "icon_file")
