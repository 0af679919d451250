// Ogg page checks. The CRC is the one of the Ogg framing (polynomial 0x04C11DB7, no reflection),
// computed with the checksum field taken as zero.
#include "OggPage.h"
#include <stdlib.h>
#include <string.h>

// Checks Ogg pages held in memory and decides from them whether a stream is Vorbis with
// well-formed headers. ParseOggPage is the gate the rest goes through: it takes the sizes from
// PageSizes, fills an OggPage and accepts it only when the checksum matches. IsOggVorbis reads
// just the first page from a source, while CountOggPages and VorbisHeadersSane step from page to
// page by header plus body size and stop at the first page refused.
static uint32_t OggCrc(const uint8_t *p, size_t n)
{
    static uint32_t table[256];
    static bool ready = false;
    // Filled on the first call and kept. Entry i is byte i put through eight shifts: for i = 1 the
    // bit reaches the top after seven, and the eighth leaves 0x04C11DB7.
    if (!ready) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; k++)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
        ready = true;
    }
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t b = (i >= 22 && i < 26) ? 0 : p[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

// The sizes a page's header and segment table give; false when the header or
// the table does not fit in the n bytes at p.
static bool PageSizes(const uint8_t *p, size_t n, uint32_t &headerBytes, uint32_t &bodyBytes)
{
    if (n < 27)
        return false;
    uint32_t segments = p[26];
    if (n < 27 + segments)
        return false;
    bodyBytes = 0;
    // A page holds at most 255 lacing values of at most 255, so the body never exceeds 65025
    // bytes.
    for (uint32_t i = 0; i < segments; i++)
        bodyBytes += p[27 + i];
    headerBytes = 27 + segments;
    return true;
}

bool ParseOggPage(const uint8_t *p, size_t n, OggPage &page)
{
    if (n < 27 || memcmp(p, "OggS", 4) != 0 || p[4] != 0 || (p[5] & ~7) != 0)
        return false;
    uint32_t header = 0;
    uint32_t body = 0;
    if (!PageSizes(p, n, header, body))
        return false;
    page.headerType = p[5];
    page.granule = (uint64_t)Le32(p + 6) | ((uint64_t)Le32(p + 10) << 32);
    page.serial = Le32(p + 14);
    page.sequence = Le32(p + 18);
    page.headerBytes = header;
    page.bodyBytes = body;
    // The fields are already filled here, so a caller may use page only after a true result. This
    // check keeps the CRC from reading past n.
    if (n < (size_t)page.headerBytes + body)
        return false;
    return OggCrc(p, page.headerBytes + body) == Le32(p + 22);
}

bool IsOggVorbis(ByteSource &src)
{
    // The identification header is alone on the first page: 30 bytes after one lacing value.
    uint8_t first[27 + 255 + 255 * 255];
    // Enough for the longest header; the body size is known only once the segment table is in,
    // hence the second read from 0.
    size_t got = src.ReadAt(0, first, 27 + 255);
    uint32_t header = 0;
    uint32_t body = 0;
    if (got < 28 || !PageSizes(first, got, header, body))
        return false;
    size_t total = header + body;
    if (src.ReadAt(0, first, total) != total)
        return false;
    OggPage page;
    if (!ParseOggPage(first, total, page) || !(page.headerType & 2) || body < 30)
        return false;
    const uint8_t *id = first + page.headerBytes;
    if (memcmp(id, "\x01vorbis", 7) != 0 || Le32(id + 7) != 0)
        return false;
    return id[11] != 0 && Le32(id + 12) != 0;
}

uint32_t CountOggPages(const uint8_t *p, size_t n)
{
    uint32_t count = 0;
    size_t pos = 0;
    OggPage page;
    while (pos < n && ParseOggPage(p + pos, n - pos, page)) {
        pos += page.headerBytes + page.bodyBytes;
        count++;
    }
    return count;
}

static bool IdentificationSane(const uint8_t *p, size_t n)
{
    if (n < 30 || memcmp(p, "\x01vorbis", 7) != 0 || Le32(p + 7) != 0)
        return false;
    int channels = p[11];
    uint32_t rate = Le32(p + 12);
    // Block sizes as powers of two: 0xB8 gives small 8 and large 11, that is 256 and 2048 samples.
    int small = p[28] & 15, large = p[28] >> 4;
    return channels > 0 && rate > 0 && small >= 6 && small <= large && large <= 13 && (p[29] & 1);
}

static bool CommentSane(const uint8_t *p, size_t n)
{
    if (n < 7 + 4 || memcmp(p, "\x03vorbis", 7) != 0)
        return false;
    size_t pos = 7;
    uint32_t vendor = Le32(p + pos);
    pos += 4;
    // The first test must come first, or the subtraction in the second could wrap around.
    if (vendor > n - pos || n - pos - vendor < 4)
        return false;
    pos += vendor;
    uint32_t count = Le32(p + pos);
    pos += 4;
    // Each comment takes at least its 4-byte length, so a larger count cannot fit.
    if (count > (n - pos) / 4)
        return false;
    for (uint32_t i = 0; i < count; i++) {
        if (n - pos < 4)
            return false;
        uint32_t len = Le32(p + pos);
        pos += 4;
        if (len > n - pos)
            return false;
        pos += len;
    }
    return true;
}

bool VorbisHeadersSane(const uint8_t *p, size_t n)
{
    // Header packets are small; the set-up one with its codebooks stays well under this.
    const size_t kMaxHeaders = 4u << 20;
    size_t starts[4] = {0, 0, 0, 0};
    int packets = 0;
    size_t total = 0;
    uint8_t *buf = nullptr;
    size_t pos = 0;
    bool first = true;
    uint32_t serial = 0;
    OggPage page;
    bool ok = false;
    while (packets < 3 && pos < n && ParseOggPage(p + pos, n - pos, page)) {
        if (first) {
            serial = page.serial;
            first = false;
        }
        // Pages of other streams are stepped over; the first page's serial picks the one to
        // follow.
        if (page.serial == serial) {
            const uint8_t *lacing = p + pos + 27;
            const uint8_t *body = p + pos + page.headerBytes;
            uint32_t segments = page.headerBytes - 27;
            if (total + page.bodyBytes > kMaxHeaders)
                break;
            // The extra byte keeps the size above zero when the page has no body.
            uint8_t *grown = (uint8_t *)realloc(buf, total + page.bodyBytes + 1);
            if (!grown)
                break;
            buf = grown;
            memcpy(buf + total, body, page.bodyBytes);
            for (uint32_t i = 0; i < segments && packets < 3; i++) {
                total += lacing[i];
                // A value below 255 ends a packet: 300 bytes are laced 255, 45, and 510 bytes 255,
                // 255, 0. A page ending on 255 leaves its packet open for the next page.
                if (lacing[i] < 255)
                    starts[++packets] = total;
            }
            if (packets == 3)
                break;
        }
        pos += page.headerBytes + page.bodyBytes;
    }
    // Packet k lies between starts[k] and starts[k + 1]. Any earlier stop leaves packets below 3
    // and the answer false.
    if (packets == 3)
        ok = IdentificationSane(buf, starts[1]) && CommentSane(buf + starts[1], starts[2] - starts[1]) &&
             starts[3] - starts[2] >= 7 && memcmp(buf + starts[2], "\x05vorbis", 7) == 0;
    free(buf);
    return ok;
}
