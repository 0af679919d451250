// Ogg page checks. The CRC is the one of the Ogg framing (polynomial 0x04C11DB7, no reflection),
// computed with the checksum field taken as zero.
#include "OggPage.h"
#include <string.h>

static uint32_t OggCrc(const uint8_t *p, size_t n)
{
    static uint32_t table[256];
    static bool ready = false;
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

bool ParseOggPage(const uint8_t *p, size_t n, OggPage &page)
{
    if (n < 27 || memcmp(p, "OggS", 4) != 0 || p[4] != 0 || (p[5] & ~7) != 0)
        return false;
    uint32_t segments = p[26];
    if (n < 27 + segments)
        return false;
    uint32_t body = 0;
    for (uint32_t i = 0; i < segments; i++)
        body += p[27 + i];
    page.headerType = p[5];
    page.granule = (uint64_t)Le32(p + 6) | ((uint64_t)Le32(p + 10) << 32);
    page.serial = Le32(p + 14);
    page.sequence = Le32(p + 18);
    page.headerBytes = 27 + segments;
    page.bodyBytes = body;
    if (n < (size_t)page.headerBytes + body)
        return false;
    return OggCrc(p, page.headerBytes + body) == Le32(p + 22);
}

bool IsOggVorbis(ByteSource &src)
{
    // The identification header is alone on the first page: 30 bytes after one lacing value.
    uint8_t first[27 + 255 + 255 * 255];
    size_t got = src.ReadAt(0, first, 27 + 255);
    if (got < 28)
        return false;
    uint32_t segments = first[26];
    if (got < 27 + segments)
        return false;
    uint32_t body = 0;
    for (uint32_t i = 0; i < segments; i++)
        body += first[27 + i];
    size_t total = 27 + segments + body;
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
