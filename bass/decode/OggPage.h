// Ogg pages: header and checksum validation, and recognition of a Vorbis stream. Free of Win32.
#pragma once
#include "io/ByteSource.h"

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

// What the header check found: the stream's serial, where its headers end (just past the page
// on which the set-up header ends), whether that page ends with the set-up header (audio must
// start on a page of its own) and the arena the decoder needs.
struct VorbisHeaderInfo {
    uint32_t serial;
    size_t headerEnd;
    bool setupEndsPage;
    uint64_t arenaBytes;
};

// Reassembles the three Vorbis header packets from the pages at the start of p exactly as the
// decoder reads them, in file order, and checks them all: the identification header's fields,
// every length in the comment header, and the whole set-up header (VorbisSetup.h). Refuses a
// stream whose header pages are damaged or interleave another logical stream's, because the
// decoder ignores serial numbers and would take such a page for the next header.
bool CheckVorbisHeaders(const uint8_t *p, size_t n, VorbisHeaderInfo &info);

// Keeps, after the headers, only the pages of the checked stream, up to its last page: the
// decoder follows pages in file order whatever their serial, so pages of another stream
// (multiplexed) or of the next link of a chained file would reach it as audio packets made for
// another set-up. Bytes that are no page header from some point on are kept as they are. A
// page the end of the file cuts short keeps only its packets that end whole, and the last page
// loses a packet that never ends.
// Compacts p in place and returns its new length.
size_t KeepVorbisStreamPages(uint8_t *p, size_t n, const VorbisHeaderInfo &info);

// The first audio page on which a packet ends: its granule position tells where the stream
// starts. packets counts the audio packets that end up to and on that page, the first (which
// only primes the decoder) included, skipping non-audio packets as the decoder does.
struct VorbisFirstGranule {
    uint64_t granule;
    uint32_t packets;
    bool lastPage;
};

// Finds that page in the audio pages of one stream that start at p (n bytes, as
// KeepVorbisStreamPages leaves them). False when there is none or its pages are no valid run
// from the start: a damaged page, a continuation flag that does not match, a stream end before
// it, or no granule position on it.
bool FindVorbisFirstGranule(const uint8_t *p, size_t n, VorbisFirstGranule &first);

// Walks the pages of an Ogg file in memory; returns the number of valid pages in a row from the start.
uint32_t CountOggPages(const uint8_t *p, size_t n);
