#!/usr/bin/env python3
"""Writes the hostile Ogg Vorbis files of this folder: each is a small, CRC-valid stream that
once made the Vorbis decoder write outside its memory. The audio library must refuse them.

  make-hostile.py [OUTDIR]      (default: this script's folder)

Every file is built from one minimal valid stream (8 kHz mono, 256-sample blocks of silence),
so each differs from a playable file only by the fault it carries."""
import os
import struct
import sys


def crc32_ogg(data):
    crc = 0
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def page(serial, seq, packets, flags=0, granule=0, continues_last=False):
    """One Ogg page holding whole packets (the last one left open when continues_last)."""
    lacing = []
    body = b""
    for i, p in enumerate(packets):
        n = len(p)
        while n >= 255:
            lacing.append(255)
            n -= 255
        if not (continues_last and i == len(packets) - 1):
            lacing.append(n)
        body += p
    assert len(lacing) <= 255
    head = struct.pack("<4sBBqIII", b"OggS", 0, flags, granule, serial, seq, 0) + bytes([len(lacing)]) + bytes(lacing)
    crc = crc32_ogg(head + body)
    return head[:22] + struct.pack("<I", crc) + head[26:] + body


class Bits:
    """Vorbis packs fields least significant bit first."""
    def __init__(self):
        self.out = bytearray()
        self.n = 0

    def put(self, value, bits):
        for i in range(bits):
            if self.n % 8 == 0:
                self.out.append(0)
            if (value >> i) & 1:
                self.out[-1] |= 1 << (self.n % 8)
            self.n += 1
        return self

    def bytes(self):
        return bytes(self.out)


RATE = 8000
SERIAL = 0x4B495601


def identification(channels=1, rate=RATE, blocks=0x88):
    return b"\x01vorbis" + struct.pack("<IBIiiiBB", 0, channels, rate, 0, 16000, 0, blocks, 1)


def comment(vendor=b"kiv hostile", vendor_length=None, comments=()):
    length = len(vendor) if vendor_length is None else vendor_length
    body = b"\x03vorbis" + struct.pack("<I", length) + vendor + struct.pack("<I", len(comments))
    for c in comments:
        body += struct.pack("<I", len(c)) + c
    return body + b"\x01"


def codebook_small(b):
    # Two entries of one dimension, both one bit long: a complete code, no value lookup.
    b.put(0x564342, 24).put(1, 16).put(2, 24)
    b.put(0, 1).put(0, 1)            # not ordered, not sparse
    b.put(0, 5).put(0, 5)            # lengths 1 and 1
    b.put(0, 4)                      # lookup type 0


def setup_rest(b, floor_book=None, residue_book=None):
    b.put(0, 6).put(0, 16)           # one time-domain transform, type 0
    b.put(0, 6).put(1, 16)           # one floor of type 1
    if floor_book is None:
        # Without partitions: its curve is the line between two points.
        b.put(0, 5)
        b.put(1, 2).put(7, 4)        # multiplier 2, range bits 7
    else:
        # One partition of one point, whose value comes from codebook floor_book.
        b.put(1, 5).put(0, 4)        # partition 0 is of class 0
        b.put(0, 3).put(0, 2)        # class 0: one dimension, no subclasses
        b.put(floor_book + 1, 8)
        b.put(0, 2).put(6, 4)        # multiplier 1, range bits 6
        b.put(20, 6)                 # the point's x
    # One residue of type 0, classified by codebook 0: covering nothing, or one partition of
    # 128 values decoded with residue_book in its first pass.
    b.put(0, 6).put(0, 16)
    if residue_book is None:
        b.put(0, 24).put(0, 24).put(0, 24).put(0, 6).put(0, 8)
        b.put(0, 3).put(0, 1)        # class 0 uses no books
    else:
        b.put(0, 24).put(128, 24).put(127, 24).put(0, 6).put(0, 8)
        b.put(1, 3).put(0, 1).put(residue_book, 8)
    # One mapping: one submap, no coupling.
    b.put(0, 6).put(0, 16).put(0, 1).put(0, 1).put(0, 2)
    b.put(0, 8).put(0, 8).put(0, 8)
    # One mode: short blocks through mapping 0.
    b.put(0, 6).put(0, 1).put(0, 16).put(0, 16).put(0, 8)
    b.put(1, 1)                      # framing


def setup_valid():
    b = Bits()
    b.put(0, 8)                      # one codebook
    codebook_small(b)
    setup_rest(b)
    return b"\x05vorbis" + b.bytes()


def setup_codebook_overflow():
    # One ordered codebook of 49,880 entries of 43,053 dimensions with a lookup table of type 2:
    # entries x dimensions = 2,147,483,640 values of two bytes each, which wraps a 32-bit size.
    entries, dims = 49880, 43053
    b = Bits()
    b.put(0, 8)
    b.put(0x564342, 24).put(dims, 16).put(entries, 24)
    b.put(1, 1)                      # ordered lengths: 15,656 of 15 bits, 34,224 of 16 bits (complete)
    b.put(15 - 1, 5)
    b.put(15656, 16)                 # ilog(49880) bits
    b.put(34224, 16)                 # ilog(34224) bits
    b.put(2, 4)                      # lookup type 2
    b.put(0, 32).put(0, 32)          # minimum and delta
    b.put(0, 4).put(0, 1)            # one bit per value, no sequence
    b.put(0x5555, 16 * 64)           # the start of the 2^31 values
    return b"\x05vorbis" + b.bytes()


def setup_lookup1_overflow():
    # A codebook of 100 entries in 40 dimensions with a lookup table of type 1: one value per
    # dimension (1^40 <= 100 < 2^40). stb_vorbis works this count out through (int) pow(2, 40),
    # which overflows an int: undefined, and on x86 it counts two values and reads one too many.
    b = Bits()
    b.put(0, 8)
    b.put(0x564342, 24).put(40, 16).put(100, 24)
    b.put(1, 1)                      # ordered lengths: 28 of 6 bits, 72 of 7 bits (complete)
    b.put(6 - 1, 5).put(28, 7).put(72, 7)
    b.put(1, 4)                      # lookup type 1
    b.put(0, 32).put(0, 32)
    b.put(0, 4).put(0, 1)            # one bit per value, no sequence
    b.put(0, 1)                      # the one value
    setup_rest(b)
    return b"\x05vorbis" + b.bytes()


def setup_empty_sparse_book():
    # Codebook 1 is sparse and has none of its 8 entries: stb_vorbis then keeps no sorted table,
    # and decoding a floor value from it reads that table through a null pointer.
    b = Bits()
    b.put(1, 8)                      # two codebooks
    codebook_small(b)
    b.put(0x564342, 24).put(1, 16).put(8, 24)
    b.put(0, 1).put(1, 1)            # not ordered, sparse
    b.put(0, 8)                      # no entry present
    b.put(0, 4)
    setup_rest(b, floor_book=1)
    return b"\x05vorbis" + b.bytes()


def setup_zero_dimension_book():
    # Codebook 1 has no entries and no dimensions, which stb_vorbis lets through; a residue that
    # decodes with it divides by its dimensions.
    b = Bits()
    b.put(1, 8)
    codebook_small(b)
    b.put(0x564342, 24).put(0, 16).put(0, 24)
    b.put(0, 1).put(0, 1).put(0, 4)
    setup_rest(b, residue_book=1)
    return b"\x05vorbis" + b.bytes()


def setup_long_code_small_book():
    # A two-entry codebook with codes of 1 and 31 bits: stb_vorbis searches such a small book
    # linearly and builds the 31-bit mask as 1 << 31 in an int, which is undefined.
    b = Bits()
    b.put(0, 8)
    b.put(0x564342, 24).put(1, 16).put(2, 24)
    b.put(0, 1).put(0, 1)
    b.put(0, 5).put(30, 5)           # lengths 1 and 31
    b.put(0, 4)
    setup_rest(b, residue_book=0)
    return b"\x05vorbis" + b.bytes()


# The same, with ones where the residue's classification is read.
LONG_CODE_PACKET = Bits().put(0, 1).put(1, 1).put(10, 7).put(10, 7).put(0xFFFF, 16).bytes()

# An audio packet whose floor is used (points at 10 and 10) and whose residue is decoded.
RESIDUE_PACKET = Bits().put(0, 1).put(1, 1).put(10, 7).put(10, 7).put(0, 16).bytes()

# An audio packet whose floor is used: points at 10 and 10, then a value from the floor's book.
FLOOR_PACKET = Bits().put(0, 1).put(1, 1).put(10, 8).put(10, 8).put(0, 16).bytes()


def stream(setup, serial=SERIAL, audio_packets=64, before_comment=None, packet=b"\x00"):
    """Identification page, an optional foreign page, the comment and set-up page, then silence."""
    out = page(serial, 0, [identification()], flags=2)
    seq = 1
    if before_comment is not None:
        out += before_comment
    out += page(serial, seq, [comment(), setup])
    seq += 1
    # Each one-byte packet is an audio packet whose floor is unused: 128 samples of silence.
    per_page = 16
    for first in range(0, audio_packets, per_page):
        count = min(per_page, audio_packets - first)
        last = first + count >= audio_packets
        out += page(serial, seq, [packet] * count, flags=4 if last else 0, granule=(first + count) * 128 - 128)
        seq += 1
    return out


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(outdir, exist_ok=True)
    foreign = 0x4B495602
    files = {
        # All pages carry one serial and valid CRCs; the set-up header's table size overflows.
        "vorbis-codebook-overflow.ogg": stream(setup_codebook_overflow(), audio_packets=0),
        # A lookup table whose value count the decoder cannot work out without overflowing an int.
        "vorbis-lookup1-overflow.ogg": stream(setup_lookup1_overflow()),
        # A floor whose book has no codes: decoding the first packet reads through a null pointer.
        "vorbis-empty-floor-book.ogg": stream(setup_empty_sparse_book(), audio_packets=4, packet=FLOOR_PACKET),
        # A residue book without dimensions: decoding the first packet divides by zero.
        "vorbis-zero-dimension-book.ogg": stream(setup_zero_dimension_book(), audio_packets=4, packet=RESIDUE_PACKET),
        # A 31-bit code in a book of two entries: the decoder's mask for it overflows an int.
        "vorbis-long-code.ogg": stream(setup_long_code_small_book(), audio_packets=4, packet=LONG_CODE_PACKET),
        # A page of another stream between the identification and the comment page, holding a
        # comment header whose vendor length runs past any buffer (0x7FFFFFF8) ...
        "vorbis-foreign-comment-long.ogg": stream(setup_valid(), before_comment=page(
            foreign, 0, [b"\x03vorbis" + struct.pack("<I", 0x7FFFFFF8) + b"kiv" * 8], flags=2)),
        # ... or is negative (-1), so the terminating zero lands before it.
        "vorbis-foreign-comment-negative.ogg": stream(setup_valid(), before_comment=page(
            foreign, 0, [b"\x03vorbis" + struct.pack("<I", 0xFFFFFFFF) + b"kiv" * 8], flags=2)),
    }
    for name, data in files.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
