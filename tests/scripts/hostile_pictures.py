#!/usr/bin/env python3
"""Writes pictures that cost a decoder far more than their size on disk.

  hostile_pictures.py jpeg PATH WIDTH HEIGHT
      a progressive JPEG, 4:4:4, three components, one flat grey: a DC scan of
      one bit a block and nothing else (WIDTH x HEIGHT / 64 x 3 bits on disk);
      a decoder keeps every coefficient of the whole picture until its end.
  hostile_pictures.py tiff PATH WIDTH HEIGHT BANDS BITS
      a tiled TIFF (256 x 256 tiles, deflate) whose tile offsets all point at
      one flat tile: a few KB on disk, WIDTH x HEIGHT x BANDS samples to decode.
  hostile_pictures.py bmp PATH BYTES
      a sparse file of BYTES bytes starting with "BM" and nothing else.
"""
import struct
import sys
import zlib


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg(path, width, height):
    out = bytearray(b"\xFF\xD8")
    out += segment(0xDB, bytes([0]) + bytes([1] * 64))  # one table, all ones
    components = b"".join(bytes([c, 0x11, 0]) for c in (1, 2, 3))
    out += segment(0xC2, struct.pack(">BHHB", 8, height, width, 3) + components)
    # DC table 0: one code, "0", for difference category 0.
    out += segment(0xC4, bytes([0x00]) + bytes([1] + [0] * 15) + bytes([0]))
    scan = bytes([3]) + b"".join(bytes([c, 0x00]) for c in (1, 2, 3)) + bytes([0, 0, 0])
    out += segment(0xDA, scan)
    blocks = ((width + 7) // 8) * ((height + 7) // 8) * 3
    whole, rest = divmod(blocks, 8)
    with open(path, "wb") as f:
        f.write(out)
        f.write(bytes(whole))
        if rest:
            f.write(bytes([0xFF >> rest]))  # the last bits padded with ones
        f.write(b"\xFF\xD9")


def tiff(path, width, height, bands, bits):
    tile = 256
    tiles = ((width + tile - 1) // tile) * ((height + tile - 1) // tile)
    data = zlib.compress(bytes(tile * tile * bands * bits // 8), 9)
    entries = []
    extra = bytearray()
    # Values that do not fit in an entry follow the IFD, at `base`.
    ifd_at = 8
    count = 12 if bands > 3 else 11
    base = ifd_at + 2 + count * 12 + 4

    def offset_of(blob):
        at = base + len(extra)
        extra.extend(blob)
        if len(extra) % 2:
            extra.append(0)
        return at

    def entry(tag, kind, n, value):
        entries.append(struct.pack("<HHII", tag, kind, n, value))

    entry(256, 4, 1, width)
    entry(257, 4, 1, height)
    if bands <= 2:  # fits in the entry
        entry(258, 3, bands, struct.unpack("<I", struct.pack("<2H", bits, bits if bands == 2 else 0))[0])
    else:
        entry(258, 3, bands, offset_of(struct.pack("<%dH" % bands, *([bits] * bands))))
    entry(259, 3, 1, 8)  # deflate
    entry(262, 3, 1, 2 if bands >= 3 else 1)
    entry(277, 3, 1, bands)
    entry(284, 3, 1, 1)
    entry(322, 3, 1, tile)
    entry(323, 3, 1, tile)
    offsets_at = offset_of(bytes(4 * tiles))
    counts_at = offset_of(struct.pack("<%dI" % tiles, *([len(data)] * tiles)))
    data_at = base + len(extra)
    extra[offsets_at - base:offsets_at - base + 4 * tiles] = struct.pack(
        "<%dI" % tiles, *([data_at] * tiles))
    entry(324, 4, tiles, offsets_at)
    entry(325, 4, tiles, counts_at)
    if bands > 3:
        entry(338, 3, 1, 2)  # unassociated alpha
    assert len(entries) == count
    with open(path, "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", ifd_at))
        f.write(struct.pack("<H", count) + b"".join(entries) + struct.pack("<I", 0))
        f.write(extra)
        f.write(data)


def bmp(path, size):
    with open(path, "wb") as f:
        f.write(b"BM")
        f.truncate(size)


def main(argv):
    kind, path, *numbers = argv[1:]
    numbers = [int(n) for n in numbers]
    {"jpeg": jpeg, "tiff": tiff, "bmp": bmp}[kind](path, *numbers)


if __name__ == "__main__":
    main(sys.argv)
