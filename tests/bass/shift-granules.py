#!/usr/bin/env python3
"""Moves the granule positions of an Ogg Vorbis file's audio pages, as a stream cut from a longer
one or written with a start offset has them, and makes every page checksum valid again.

  shift-granules.py IN OUT DELTA     adds DELTA to every audio page's granule position
  shift-granules.py IN OUT =VALUE    the same, with DELTA such that the first one becomes VALUE

Positions wrap at 64 bits (a negative one is written in two's complement); pages without a
position (-1) and the three header packets' pages are left alone."""
import struct
import sys

NO_GRANULE = (1 << 64) - 1


def crc32_ogg(data):
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
        table.append(r & 0xFFFFFFFF)
    crc = 0
    for b in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ table[(crc >> 24) ^ b]
    return crc


def pages(data):
    out, pos = [], 0
    while pos + 27 <= len(data):
        if data[pos:pos + 4] != b"OggS":
            sys.exit("no Ogg page at %d" % pos)
        segments = data[pos + 26]
        n = 27 + segments + sum(data[pos + 27:pos + 27 + segments])
        out.append(bytearray(data[pos:pos + n]))
        pos += n
    return out


def main():
    src, dst, delta = sys.argv[1], sys.argv[2], sys.argv[3]
    all_pages = pages(open(src, "rb").read())
    # Audio starts on the page after the one on which the third packet (the set-up header) ends.
    packets, audio = 0, None
    for i, p in enumerate(all_pages):
        packets += sum(1 for v in p[27:27 + p[26]] if v < 255)
        if packets >= 3:
            audio = i + 1
            break
    if audio is None or audio >= len(all_pages):
        sys.exit("no audio pages")
    granules = [struct.unpack_from("<Q", p, 6)[0] for p in all_pages]
    first = next(g for g in granules[audio:] if g != NO_GRANULE)
    shift = ((int(delta[1:]) - first) if delta.startswith("=") else int(delta)) % (1 << 64)
    with open(dst, "wb") as f:
        for i, p in enumerate(all_pages):
            if i >= audio and granules[i] != NO_GRANULE:
                struct.pack_into("<Q", p, 6, (granules[i] + shift) % (1 << 64))
                p[22:26] = b"\0\0\0\0"
                struct.pack_into("<I", p, 22, crc32_ogg(p))
            f.write(p)


if __name__ == "__main__":
    main()
