#!/usr/bin/env python3
"""Crafted files for the tag reader's tests: ID3 layouts that no Debian tagger writes (2.2,
UTF-16 without a byte-order mark, unsynchronisation, extended headers, compressed and
encrypted frames) and hostile files (sizes beyond the file, 4 GB frames, a 100 MB tag, atoms
nested too deep, a million comments, missing terminators, odd UTF-16, surrogate halves).

  crafted.py make PLAIN.MP3 OUTDIR     write them all (PLAIN.MP3: an untagged lame file)
  crafted.py frames FILE.MP3           the MPEG frame count of a file without an info frame
"""
import os
import runpy
import struct
import sys


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def tag(version, body, flags=0, size=None):
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(body) if size is None else size) + body


def f22(fid, body):
    return fid + struct.pack(">I", len(body))[1:] + body


def f23(fid, body, flags=0, size=None):
    return fid + struct.pack(">IH", len(body) if size is None else size, flags) + body


def f24(fid, body, flags=0):
    return fid + synchsafe(len(body)) + struct.pack(">H", flags) + body


def latin1(s):
    return b"\0" + s.encode("latin-1")


def utf16(s, bom=True, big=False):
    enc = "utf-16-be" if big else "utf-16-le"
    return b"\x01" + ((b"\xfe\xff" if big else b"\xff\xfe") if bom else b"") + s.encode(enc)


def unsync(b):
    out = bytearray()
    for i, x in enumerate(b):
        out.append(x)
        if x == 0xFF and (i + 1 == len(b) or b[i + 1] >= 0xE0 or b[i + 1] == 0):
            out.append(0)
    return bytes(out)


def id3v1(title=b"", artist=b""):
    return b"TAG" + title.ljust(30, b"\0") + artist.ljust(30, b"\0") + b"\0" * 30 + b"\0" * 4 + b"\0" * 30 + b"\xff"


# The Ogg page checksum, from the generator of the audio library's hostile files.
ogg_crc = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bass", "hostile",
                                      "make-hostile.py"))["crc32_ogg"]


def ogg_page(serial, seq, granule, htype, packet, complete=True):
    lacing = []
    n = len(packet)
    while n >= 255:
        lacing.append(255)
        n -= 255
    if complete:
        lacing.append(n)
    head = b"OggS\0" + bytes([htype]) + struct.pack("<qII", granule, serial, seq) + b"\0\0\0\0"
    page = head + bytes([len(lacing)]) + bytes(lacing) + packet
    return page[:22] + struct.pack("<I", ogg_crc(page)) + page[26:]


def vorbis_comments(comments, count=None):
    b = struct.pack("<I", 4) + b"kiv!" + struct.pack("<I", len(comments) if count is None else count)
    for c in comments:
        b += struct.pack("<I", len(c)) + c
    return b


def atom(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def ilst_item(kind, text):
    return atom(kind, atom(b"data", struct.pack(">II", 1, 0) + text.encode()))


def asf_object(guid_hex, payload):
    return bytes.fromhex(guid_hex) + struct.pack("<Q", 24 + len(payload)) + payload


ASF_HEADER = "3026b2758e66cf11a6d900aa0062ce6c"
ASF_CONTENT = "3326b2758e66cf11a6d900aa0062ce6c"
ASF_EXTENDED = "40a4d0d207e3d21197f000a0c95ea850"


def frame_count(path):
    d = open(path, "rb").read()
    rates = [44100, 48000, 32000]
    kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    p = 0
    if d[:3] == b"ID3":
        p = 10 + ((d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9])
    while d[p] != 0xFF:
        p += 1
    n = 0
    while p + 4 <= len(d) and d[p] == 0xFF and (d[p + 1] & 0xE0) == 0xE0:
        br = kbps[d[p + 2] >> 4] * 1000
        rate = rates[(d[p + 2] >> 2) & 3]
        p += 144 * br // rate + ((d[p + 2] >> 1) & 1)
        n += 1
    return n


def make(plain_path, out):
    plain = open(plain_path, "rb").read()
    files = {}

    def mp3(name, id3, tail=b""):
        files[name] = id3 + plain + tail

    # Good files of layouts the taggers here do not write.
    mp3("id3v22.mp3", tag(2, f22(b"TT2", utf16("Two Two")) + f22(b"TP1", latin1("Artist 22")) +
                      f22(b"TAL", latin1("Album 22")) + f22(b"TP2", latin1("Band 22")) +
                      f22(b"TRK", latin1("6/8")) + f22(b"TYE", latin1("1998")) + b"\0" * 64))
    mp3("utf16_nobom.mp3", tag(3, f23(b"TIT2", utf16("No Mark LE", bom=False)) +
                           f23(b"TPE1", utf16("No Mark BE", bom=False, big=True)) + b"\0" * 32))
    # Unsynchronised 2.3: a frame of 0xFF 0xE0 pairs before the title, whose text ends in 0xFF.
    body = f23(b"PRIV", b"kiv\0" + b"\xff\xe0" * 40) + f23(b"TIT2", latin1("Unsync \xff")) + \
        f23(b"TPE1", latin1("Sync Artist"))
    mp3("unsync23.mp3", tag(3, unsync(body) + b"\0" * 16, flags=0x80))
    # 2.4: unsynchronised frames with a data length indicator.
    raw = utf16("Unsync Four \xff")
    mp3("unsync24.mp3", tag(4, f24(b"TIT2", synchsafe(len(raw)) + unsync(raw), flags=0x03) +
                        f24(b"TPE1", b"\x03" + "Four Artist".encode()) + b"\0" * 16, flags=0x80))
    ext23 = struct.pack(">IHI", 6, 0, 0)
    mp3("exthdr23.mp3", tag(3, ext23 + f23(b"TIT2", latin1("Extended Three")) + b"\0" * 16, flags=0x40))
    ext24 = synchsafe(6) + b"\x01\x00"
    mp3("exthdr24.mp3", tag(4, ext24 + f24(b"TIT2", b"\x03" + "Extended Four".encode()) + b"\0" * 16, flags=0x40))
    mp3("compressed23.mp3", tag(3, f23(b"TIT2", b"\0\0\0\x20" + b"x\x9c garbage", flags=0x0080) +
                            f23(b"TPE1", latin1("After Compressed")) +
                            f23(b"TALB", b"\x01" + latin1("secret"), flags=0x0040) +
                            f23(b"TALB", latin1("Plain Album")) + b"\0" * 16))
    mp3("compressed24.mp3", tag(4, f24(b"TIT2", synchsafe(40) + b"x\x9c garbage", flags=0x0009) +
                            f24(b"TPE1", b"\x80" + latin1("secret"), flags=0x0004) +
                            f24(b"TPE1", latin1("Clear Artist")) + b"\0" * 16))
    # 2.4 frames with plain sizes, as some writers made them: 200 bytes has its high bit set.
    long_title = "Plain Size " + "y" * 189
    f = b"TIT2" + struct.pack(">IH", 1 + len(long_title), 0) + latin1(long_title)
    mp3("plainsize24.mp3", tag(4, f + f24(b"TPE1", latin1("Plain Size Artist")) + b"\0" * 16))
    # 300 bytes plainly (00 00 01 2C) also reads as a synchsafe 172: only the chain of frames tells.
    t300 = "Three Hundred " + "z" * 285
    f = b"TIT2" + struct.pack(">IH", 1 + len(t300), 0) + latin1(t300)
    p = b"TPE1" + struct.pack(">IH", 1 + 17, 0) + latin1("Plain Chain Artist"[:17])
    mp3("plainsize300.mp3", tag(4, f + p + b"\0" * 16))

    # Hostile files.
    files["id3_beyond_file.mp3"] = tag(3, f23(b"TIT2", latin1("Beyond")), size=0x0FFFFFFF)[:200]
    files["synchsafe_high_bits.mp3"] = b"ID3\x03\x00\x00\x80\x80\x80\x80" + f23(b"TIT2", latin1("High")) + plain
    mp3("frame_4gb.mp3", tag(3, f23(b"TIT2", latin1("Huge"), size=0xFFFFFFFF) + b"\0" * 16))
    mp3("frame_beyond_tag.mp3", tag(3, f23(b"TPE1", latin1("Kept")) + f23(b"TIT2", latin1("Cut"), size=5000)))
    mp3("odd_utf16.mp3", tag(3, f23(b"TIT2", utf16("Odd") + b"\x41") + b"\0" * 16))
    mp3("surrogates.mp3", tag(3, f23(b"TIT2", b"\x01\xff\xfe" + struct.pack("<6H", 0xD800, 0x41, 0xDC00, 0x42, 0xD834, 0xDD1E) +
                                     struct.pack("<H", 0xDBFF))))
    mp3("no_terminator_ape.mp3", b"", b"APETAGEX" + struct.pack("<IIII", 2000, 40, 1, 0) + b"\0" * 8 +
        struct.pack("<II", 4, 0) + b"Title" * 4 + b"APETAGEX" + struct.pack("<IIII", 2000, 40, 1, 0) + b"\0" * 8 +
        id3v1(b"From V1"))
    mp3("ape_count_million.mp3", b"", struct.pack("<II", 5, 0) + b"Title\0Ape 1" +
        b"APETAGEX" + struct.pack("<IIII", 2000, 32 + 19, 1000000, 0) + b"\0" * 8)
    files["empty.mp3"] = b""
    files["id3_only_header.mp3"] = b"ID3"
    files["junk.mp3"] = bytes((i * 7919 + 13) & 0xFF for i in range(65536))

    # Ogg: a million comments claimed, two there; a comment that claims 4 GB.
    ident = open(os.path.join(out, "vorbis.ogg"), "rb").read()
    first_len = 27 + ident[26] + sum(ident[27:27 + ident[26]])
    page1 = ident[:first_len]
    serial = struct.unpack("<I", ident[14:18])[0]
    few = vorbis_comments([b"TITLE=Few", b"ARTIST=Of Them"], count=1000000)
    files["million_comments.ogg"] = page1 + ogg_page(serial, 1, 0, 0, b"\x03vorbis" + few) + \
        ogg_page(serial, 2, 44100, 4, b"\x05")
    huge = struct.pack("<I", 4) + b"kiv!" + struct.pack("<I", 2) + struct.pack("<I", 0xFFFFFFF0) + b"TITLE=x"
    files["comment_4gb.ogg"] = page1 + ogg_page(serial, 1, 0, 0, b"\x03vorbis" + huge)
    # A comment header that never ends: every page continues it, to the end of the file.
    endless = b"".join(ogg_page(serial, 1 + i, -1, 1 if i else 0, b"\x03vorbis" + b"\xff" * 5000 if i == 0 else b"\xff" * 5100,
                                complete=False) for i in range(40))
    files["endless_packet.ogg"] = page1 + endless
    files["page_beyond_file.ogg"] = page1 + b"OggS\0\0" + b"\0" * 20 + b"\xff" + b"\xff" * 10

    # FLAC: a comment block that claims a million comments, and a block beyond the file.
    streaminfo = open(os.path.join(out, "flac.flac"), "rb").read()[4:4 + 4 + 34]
    comment = vorbis_comments([b"TITLE=Flac Few"], count=1000000)
    files["flac_million_comments.flac"] = b"fLaC" + bytes([0]) + streaminfo[1:] + \
        bytes([0x84]) + struct.pack(">I", len(comment))[1:] + comment
    files["flac_block_beyond.flac"] = b"fLaC" + bytes([0]) + streaminfo[1:] + b"\x84\xff\xff\xff" + comment

    # MP4: atoms nested deeper than 64 levels; a 64-bit size of 2^63; an atom of size 0 inside.
    item = atom(b"ilst", ilst_item(b"\xa9nam", "Too Deep"))
    deep = atom(b"meta", b"\0\0\0\0" + item)
    for _ in range(100):
        deep = atom(b"udta", deep)
    ftyp = atom(b"ftyp", b"M4A \0\0\0\0M4A mp42isom")
    files["deep_atoms.m4a"] = ftyp + atom(b"moov", deep)
    shallow = atom(b"udta", atom(b"meta", b"\0\0\0\0" + atom(b"ilst", ilst_item(b"\xa9nam", "Shallow Enough"))))
    files["shallow_atoms.m4a"] = ftyp + atom(b"moov", shallow)
    files["atom_size_2e63.m4a"] = ftyp + struct.pack(">I4sQ", 1, b"moov", 1 << 63) + shallow
    files["atom_size_zero.m4a"] = ftyp + atom(b"moov", struct.pack(">I4s", 0, b"udta") + shallow[8:])

    # ASF: more objects claimed than there are, a description whose lengths pass the object,
    # and an extended description of 65535 entries with one there.
    desc = struct.pack("<5H", 60000, 60000, 0, 0, 0) + "Cut".encode("utf-16-le")
    ext = struct.pack("<H", 65535) + struct.pack("<H", 28) + "WM/AlbumTitle\0".encode("utf-16-le") + \
        struct.pack("<HH", 0, 12) + "Album\0".encode("utf-16-le")
    objs = asf_object(ASF_CONTENT, desc) + asf_object(ASF_EXTENDED, ext)
    files["asf_counts.wma"] = bytes.fromhex(ASF_HEADER) + struct.pack("<QIH", 30 + len(objs), 100000, 0x0201) + objs
    files["asf_object_huge.wma"] = bytes.fromhex(ASF_HEADER) + struct.pack("<QIH", 1 << 62, 3, 0x0201) + \
        bytes.fromhex(ASF_CONTENT) + struct.pack("<Q", 1 << 60) + desc

    # WAV: an INFO list whose inner sizes pass it; a data chunk that claims 4 GB.
    fmt = atom(b"fmt ", b"")[:0] + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16)
    info = b"LIST" + struct.pack("<I", 16) + b"INFO" + b"INAM" + struct.pack("<I", 0x7FFFFFFF) + b"Lost"
    wav = fmt + info + b"data" + struct.pack("<I", 0xFFFFFFFF) + b"\0" * 4000
    files["wav_sizes_beyond.wav"] = b"RIFF" + struct.pack("<I", 4 + len(wav)) + b"WAVE" + wav

    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)

    # A tag of 100 MB, nearly all of it one picture frame, then the title and the audio. The
    # picture's bytes are a hole in the file, so it takes no disk.
    pic = 100 * 1024 * 1024
    head = f23(b"APIC", b"", size=pic)
    tail = f23(b"TIT2", latin1("After The Picture")) + b"\0" * 16
    with open(os.path.join(out, "tag_100mb.mp3"), "wb") as fh:
        fh.write(tag(3, b"", size=len(head) + pic + len(tail)))
        fh.write(head)
        fh.seek(pic, 1)
        fh.write(tail)
        fh.write(plain)


if __name__ == "__main__":
    if sys.argv[1] == "frames":
        print(frame_count(sys.argv[2]))
    else:
        make(sys.argv[2], sys.argv[3])
