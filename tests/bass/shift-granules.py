#!/usr/bin/env python3
"""Moves the granule positions of an Ogg Vorbis file's audio pages, as a stream cut from a longer
one or written with a start offset has them, and makes every page checksum valid again.

  shift-granules.py IN OUT DELTA               adds DELTA to every audio page's granule position
  shift-granules.py IN OUT =VALUE              the same, with DELTA such that the first one becomes VALUE
  shift-granules.py IN OUT DELTA --long-short  also lays the audio out on new pages, the first of
                                               which ends on a long block that a short one follows

Positions wrap at 64 bits (a negative one is written in two's complement); pages without a
position (-1) and the three header packets' pages are left alone. For new pages the positions
are worked out from each packet's block size (the modes of the set-up header): a packet returns
a quarter of the block before it and a quarter of its own; the script checks that count
against the file's own positions first."""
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


def packets(all_pages):
    """The packets in order, each with the index of the page on which it ends."""
    out, current = [], b""
    for i, p in enumerate(all_pages):
        body = 27 + p[26]
        for v in p[27:27 + p[26]]:
            current += bytes(p[body:body + v])
            body += v
            if v < 255:
                out.append((current, i))
                current = b""
    return out


class Bits:
    """Vorbis packs fields least significant bit first."""
    def __init__(self, data):
        self.data, self.pos = data, 0

    def get(self, n):
        v = 0
        for i in range(n):
            byte = self.data[self.pos >> 3]
            v |= ((byte >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return v


def ilog(v):
    return v.bit_length()


def lookup1_values(entries, dimensions):
    r = int(entries ** (1.0 / dimensions))
    while (r + 1) ** dimensions <= entries:
        r += 1
    while r ** dimensions > entries:
        r -= 1
    return r


def mode_blockflags(setup, channels):
    """The block flag of every mode, read through the whole set-up header."""
    b = Bits(setup[7:])
    for _ in range(b.get(8) + 1):
        assert b.get(24) == 0x564342
        dimensions, entries = b.get(16), b.get(24)
        if b.get(1):
            entry, _ = 0, b.get(5)
            while entry < entries:
                entry += b.get(ilog(entries - entry))
        else:
            sparse = b.get(1)
            for _ in range(entries):
                if not sparse or b.get(1):
                    b.get(5)
        lookup = b.get(4)
        if lookup:
            b.get(32), b.get(32)
            value_bits = b.get(4) + 1
            b.get(1)
            values = lookup1_values(entries, dimensions) if lookup == 1 else entries * dimensions
            b.get(values * value_bits)
    for _ in range(b.get(6) + 1):
        b.get(16)
    for _ in range(b.get(6) + 1):
        assert b.get(16) == 1, "floor type 0"
        classes = [b.get(4) for _ in range(b.get(5))]
        dims = []
        for _ in range(max(classes) + 1 if classes else 0):
            dims.append(b.get(3) + 1)
            sub = b.get(2)
            if sub:
                b.get(8)
            for _ in range(1 << sub):
                b.get(8)
        b.get(2)
        range_bits = b.get(4)
        for c in classes:
            b.get(range_bits * dims[c])
    for _ in range(b.get(6) + 1):
        b.get(16), b.get(24), b.get(24), b.get(24)
        classifications = b.get(6) + 1
        b.get(8)
        cascade = []
        for _ in range(classifications):
            low = b.get(3)
            cascade.append((b.get(5) if b.get(1) else 0) * 8 + low)
        for c in cascade:
            b.get(8 * bin(c).count("1"))
    for _ in range(b.get(6) + 1):
        assert b.get(16) == 0
        submaps = b.get(4) + 1 if b.get(1) else 1
        if b.get(1):
            b.get(2 * ilog(channels - 1) * (b.get(8) + 1))
        b.get(2)
        if submaps > 1:
            b.get(4 * channels)
        b.get(24 * submaps)
    flags = []
    for _ in range(b.get(6) + 1):
        flags.append(b.get(1))
        b.get(16), b.get(16), b.get(8)
    assert b.get(1) == 1, "framing bit"
    return flags


def page(flags, granule, serial, sequence, body_packets):
    lacing = []
    for p in body_packets:
        lacing += [255] * (len(p) // 255) + [len(p) % 255]
    assert len(lacing) <= 255
    head = bytearray(struct.pack("<4sBBQIII", b"OggS", 0, flags, granule, serial, sequence, 0))
    head += bytes([len(lacing)]) + bytes(lacing)
    p = head + b"".join(body_packets)
    struct.pack_into("<I", p, 22, crc32_ogg(p))
    return p


def relaid(all_pages, audio, shift):
    """The audio packets on new pages: the first ends on a long block followed by a short one
    (at least 4096 frames in), the others hold up to 16 packets each."""
    pk = packets(all_pages)
    ident, setup = pk[0][0], pk[2][0]
    channels, sizes = ident[11], (1 << (ident[28] & 15), 1 << (ident[28] >> 4))
    flags = mode_blockflags(setup, channels)
    mode_bits = ilog(len(flags) - 1)
    audio_packets = [p for p, _ in pk[3:]]
    blocks = [sizes[flags[(p[0] >> 1) & ((1 << mode_bits) - 1)]] for p in audio_packets]
    ends = [0]
    for k in range(1, len(blocks)):
        ends.append(ends[-1] + blocks[k - 1] // 4 + blocks[k] // 4)
    # The count must give the file's own position at the end of every page but the last.
    for i in range(audio, len(all_pages) - 1):
        g = struct.unpack_from("<Q", all_pages[i], 6)[0]
        ending = [k for k, (_, pi) in enumerate(pk[3:]) if pi == i]
        assert g == NO_GRANULE or g == ends[ending[-1]], "block sizes read wrongly"
    split = next(k for k in range(1, len(blocks) - 1)
                 if ends[k] >= 4096 and blocks[k] == sizes[1] and blocks[k + 1] == sizes[0])
    serial = struct.unpack_from("<I", all_pages[0], 14)[0]
    total = struct.unpack_from("<Q", all_pages[-1], 6)[0]
    out = [bytes(p) for p in all_pages[:audio]]
    groups = [(0, split + 1)] + [(a, min(a + 16, len(blocks))) for a in range(split + 1, len(blocks), 16)]
    for n, (a, b) in enumerate(groups):
        last = b == len(blocks)
        granule = (total if last else ends[b - 1]) + shift
        out.append(page(4 if last else 0, granule % (1 << 64), serial, audio + n, audio_packets[a:b]))
    return out


def main():
    src, dst, delta = sys.argv[1], sys.argv[2], sys.argv[3]
    all_pages = pages(open(src, "rb").read())
    # Audio starts on the page after the one on which the third packet (the set-up header) ends.
    count, audio = 0, None
    for i, p in enumerate(all_pages):
        count += sum(1 for v in p[27:27 + p[26]] if v < 255)
        if count >= 3:
            audio = i + 1
            break
    if audio is None or audio >= len(all_pages):
        sys.exit("no audio pages")
    granules = [struct.unpack_from("<Q", p, 6)[0] for p in all_pages]
    first = next(g for g in granules[audio:] if g != NO_GRANULE)
    shift = ((int(delta[1:]) - first) if delta.startswith("=") else int(delta)) % (1 << 64)
    if "--long-short" in sys.argv[4:]:
        out = relaid(all_pages, audio, shift)
    else:
        out = []
        for i, p in enumerate(all_pages):
            if i >= audio and granules[i] != NO_GRANULE:
                struct.pack_into("<Q", p, 6, (granules[i] + shift) % (1 << 64))
                struct.pack_into("<I", p, 22, 0)
                struct.pack_into("<I", p, 22, crc32_ogg(p))
            out.append(p)
    with open(dst, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
