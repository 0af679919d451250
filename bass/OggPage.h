// Ogg pages: header and checksum validation, and recognition of a Vorbis stream. Free of Win32.
#pragma once
#include "ByteSource.h"

struct OggPage {
    uint8_t headerType;     // 1 continued, 2 first page of a stream, 4 last page
    uint64_t granule;
    uint32_t serial;
    uint32_t sequence;
    uint32_t headerBytes;   // 27 + segment count
    uint32_t bodyBytes;
};

// Checks the page at p (capture pattern, version, segment table, CRC); false when it is no whole valid page.
bool ParseOggPage(const uint8_t *p, size_t n, OggPage &page);

// True when src starts with the first page of an Ogg stream whose first packet is a Vorbis identification header.
bool IsOggVorbis(ByteSource &src);

// Reassembles the three Vorbis header packets from the pages at the start of p and checks them:
// the identification header's fields, and that every length in the comment header stays inside
// its packet. The decoder trusts those lengths, so this runs before it sees the file.
bool VorbisHeadersSane(const uint8_t *p, size_t n);

// Walks the pages of an Ogg file in memory; returns the number of valid pages in a row from the start.
uint32_t CountOggPages(const uint8_t *p, size_t n);
