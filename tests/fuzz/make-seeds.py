#!/usr/bin/env python3
"""Makes seed inputs for the fuzz targets from the generated fixtures: MPEG streams with lying
Xing/LAME tables, free-format frames, junk and mixed streams between frames, MPEG inside RIFF
WAVE, and Ogg Vorbis streams that are multiplexed, chained or minimal (also with a start offset).

  make-seeds.py FIXTURES OUTDIR"""
import os
import runpy
import struct
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The hostile-file generator's builders, loaded by path (its file name is no module name).
hostile = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "bass", "hostile", "make-hostile.py")))


def frames(mp3):
    """Offsets and lengths of the MPEG-1 layer III frames of a lame file (after any ID3v2 tag)."""
    pos = 0
    if mp3[:3] == b"ID3":
        size = (mp3[6] << 21) | (mp3[7] << 14) | (mp3[8] << 7) | mp3[9]
        pos = 10 + size
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0]
    srates = [44100, 48000, 32000, 0]
    out = []
    while pos + 4 <= len(mp3) and mp3[pos] == 0xFF and (mp3[pos + 1] & 0xE0) == 0xE0:
        b2 = mp3[pos + 2]
        br, sr, pad = rates[b2 >> 4], srates[(b2 >> 2) & 3], (b2 >> 1) & 1
        if not br or not sr:
            break
        n = 144 * br * 1000 // sr + pad
        out.append((pos, n))
        pos += n
    return out


def pages(ogg):
    out, pos = [], 0
    while pos + 27 <= len(ogg):
        n = 27 + ogg[pos + 26] + sum(ogg[pos + 27:pos + 27 + ogg[pos + 26]])
        out.append(bytearray(ogg[pos:pos + n]))
        pos += n
    return out


def reserial(p, serial):
    p = bytearray(p)
    p[14:18] = struct.pack("<I", serial)
    p[22:26] = b"\0\0\0\0"
    p[22:26] = struct.pack("<I", hostile.crc32_ogg(p))
    return bytes(p)


def main():
    fixtures, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    read = lambda name: open(os.path.join(fixtures, name), "rb").read()
    seeds = {}

    vbr = read("vbr.mp3")
    x = vbr.find(b"Xing")
    if x < 0:
        x = vbr.find(b"Info")
    lame = vbr.find(b"LAME", x)
    for name, frames_field, delay in (("xing-many", 0xFFFFFFFF, None), ("xing-none", 0, None),
                                      ("lame-max-trim", None, b"\xFF\xFF\xFF"), ("lame-pad-only", 1, b"\x00\x0F\xFF")):
        b = bytearray(vbr)
        if frames_field is not None and x >= 0:
            b[x + 8:x + 12] = struct.pack(">I", frames_field)
        if delay is not None and lame >= 0:
            b[lame + 21:lame + 24] = delay
        seeds[name + ".mp3"] = bytes(b)

    cbr = read("cbr128.mp3")
    fr = frames(cbr)
    free = bytearray(cbr)
    for pos, _ in fr:
        free[pos + 2] &= 0x0F  # bit rate index 0: free format
    seeds["free-format.mp3"] = bytes(free)
    junk = bytearray()
    for i, (pos, n) in enumerate(fr):
        junk += cbr[pos:pos + n]
        if i % 3 == 1:
            junk += bytes((0xFF, 0xFB, 0x90, 0x00)) + bytes(range(i % 200, i % 200 + 40))
    seeds["junk-between.mp3"] = bytes(junk)
    mono = read("mpeg2_mono.mp3")
    mixed = bytearray()
    for i, (pos, n) in enumerate(fr[:20]):
        mixed += cbr[pos:pos + n]
        if i % 4 == 3:
            mixed += mono[len(mono) // 2:len(mono) // 2 + 300]
    seeds["mixed-streams.mp3"] = bytes(mixed)
    vbri = bytearray(cbr[:fr[0][0] + fr[0][1] * 6])
    start = fr[0][0] + 36
    vbri[start:start + 26] = b"VBRI" + struct.pack(">HHIIHHHH", 1, 0, 0x7FFFFFFF, 0xFFFFFFF0, 4, 1, 2, 1)
    seeds["vbri-lying.mp3"] = bytes(vbri)

    # MPEG layer III inside RIFF WAVE (format 0x55).
    data = cbr[fr[0][0]:fr[0][0] + sum(n for _, n in fr[:30])]
    fmt = struct.pack("<HHIIHHHHIHHH", 0x55, 2, 44100, 16000, 1, 0, 12, 1, 2, 418, 1, 1393)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    seeds["mpeg-in-riff.wav"] = b"RIFF" + struct.pack("<I", len(riff)) + riff

    # Ogg: the minimal stream, the same multiplexed with another stream, and a chain of two.
    seeds["minimal.ogg"] = hostile.stream(hostile.setup_valid())
    ogg = pages(read("vorbis.ogg"))
    mux = bytearray()
    for i, p in enumerate(ogg):
        mux += p
        if i >= 2:
            mux += reserial(p, 0x1234567)
    seeds["multiplexed.ogg"] = bytes(mux)
    seeds["chained.ogg"] = read("vorbis.ogg") + read("vorbis_mono22.ogg")
    # The minimal stream with a start offset: its audio pages' granule positions 200 lower, so
    # the first 200 frames are dropped.
    trimmed = pages(seeds["minimal.ogg"])
    for p in trimmed[2:]:
        p[6:14] = struct.pack("<q", struct.unpack_from("<q", p, 6)[0] - 200)
        p[22:26] = b"\0\0\0\0"
        p[22:26] = struct.pack("<I", hostile.crc32_ogg(p))
    seeds["minimal-start-trim.ogg"] = b"".join(trimmed)

    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
