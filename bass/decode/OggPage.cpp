// Ogg page checks. The CRC is the one of the Ogg framing (polynomial 0x04C11DB7, no reflection),
// computed with the checksum field taken as zero.
#include "decode/OggPage.h"
#include "decode/VorbisSetup.h"
#include <stdlib.h>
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
    if (n < (size_t)page.headerBytes + body)
        return false;
    return OggCrc(p, page.headerBytes + body) == Le32(p + 22);
}

bool IsOggVorbis(ByteSource &src)
{
    // The identification header is alone on the first page: 30 bytes after one lacing value.
    uint8_t first[27 + 255 + 255 * 255];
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
    if (n != 30 || memcmp(p, "\x01vorbis", 7) != 0 || Le32(p + 7) != 0)
        return false;
    int channels = p[11];
    uint32_t rate = Le32(p + 12);
    int small = p[28] & 15, large = p[28] >> 4;
    return channels > 0 && rate > 0 && small >= 6 && small <= large && large <= 13 && (p[29] & 1);
}

// Checks every length in the comment header against its packet and counts the decoder's
// memory for it: the vendor string and each comment with a terminating zero, and the list.
static bool CommentSane(const uint8_t *p, size_t n, uint64_t &arenaBytes)
{
    if (n < 7 + 4 || memcmp(p, "\x03vorbis", 7) != 0)
        return false;
    size_t pos = 7;
    uint32_t vendor = Le32(p + pos);
    pos += 4;
    if (vendor > n - pos || n - pos - vendor < 4)
        return false;
    pos += vendor;
    uint64_t bytes = VorbisArenaBlock((uint64_t)vendor + 1);
    uint32_t count = Le32(p + pos);
    pos += 4;
    if (count > (n - pos) / 4)
        return false;
    bytes += VorbisArenaBlock((uint64_t)count * sizeof(char *));
    for (uint32_t i = 0; i < count; i++) {
        if (n - pos < 4)
            return false;
        uint32_t len = Le32(p + pos);
        pos += 4;
        if (len > n - pos)
            return false;
        pos += len;
        bytes += VorbisArenaBlock((uint64_t)len + 1);
    }
    arenaBytes = bytes;
    return true;
}

bool CheckVorbisHeaders(const uint8_t *p, size_t n, VorbisHeaderInfo &info)
{
    // The identification header is alone on the first page, as the decoder requires.
    OggPage page;
    if (!ParseOggPage(p, n, page) || page.headerType != 2 || page.headerBytes != 28 || p[27] != 30 ||
        !IdentificationSane(p + 28, 30))
        return false;
    const uint32_t serial = page.serial;
    size_t pos = 28 + 30;

    // The comment and set-up packets follow on the next pages in file order, all of this stream.
    const size_t kMaxHeaders = 4u << 20;  // the set-up header with its codebooks stays well under this
    size_t starts[3] = {0, 0, 0};
    int packets = 0;
    size_t total = 0;
    uint8_t *buf = nullptr;
    bool setupEndsPage = false;
    while (packets < 2 && pos < n) {
        if (!ParseOggPage(p + pos, n - pos, page) || page.serial != serial || (page.headerType & 2) ||
            page.headerBytes == 27 || total + page.bodyBytes > kMaxHeaders)
            break;
        uint8_t *grown = (uint8_t *)realloc(buf, total + page.bodyBytes + 1);
        if (!grown)
            break;
        buf = grown;
        const uint8_t *lacing = p + pos + 27;
        memcpy(buf + total, p + pos + page.headerBytes, page.bodyBytes);
        uint32_t i = 0;
        for (; i < page.headerBytes - 27 && packets < 2; i++) {
            total += lacing[i];
            if (lacing[i] < 255)
                starts[++packets] = total;
        }
        setupEndsPage = i == page.headerBytes - 27;
        pos += page.headerBytes + page.bodyBytes;
    }
    bool ok = false;
    if (packets == 2) {
        VorbisStreamShape shape;
        shape.channels = p[28 + 11];
        shape.blocksize0 = 1 << (p[28 + 28] & 15);
        shape.blocksize1 = 1 << (p[28 + 28] >> 4);
        uint64_t arena = 0;
        ok = CommentSane(buf, starts[1], shape.commentBytes) &&
             CheckVorbisSetup(buf + starts[1], starts[2] - starts[1], shape, arena);
        info.serial = serial;
        info.headerEnd = pos;
        info.setupEndsPage = setupEndsPage;
        info.arenaBytes = arena;
    }
    free(buf);
    return ok;
}

// The sizes of a page whose header and segment table are whole, without its checksum.
static bool PageFrame(const uint8_t *p, size_t n, uint32_t &bytes)
{
    uint32_t header = 0, body = 0;
    if (n < 27 || memcmp(p, "OggS", 4) != 0 || p[4] != 0 || !PageSizes(p, n, header, body))
        return false;
    bytes = header + body;
    return true;
}

// Cuts the page at p (its header and segment table whole, avail bytes of it present) after its
// last packet that ends with all its bytes present, and gives it a new checksum. Returns the
// page's new size, 0 when no packet on it ends whole. The decoder takes the page's granule for
// the end of the last packet that ends on it, and on the stream's last page shortens that
// packet's frame to the granule, leaving its window overlap negative: a packet after it, cut
// off by the end of the file or never ended, would then be decoded against that overlap. A
// granule that now lies past the packets kept shortens nothing.
static uint32_t KeepWholePackets(uint8_t *p, size_t avail)
{
    const uint32_t segments = p[26];
    uint32_t keep = 0, keepBody = 0, body = 0;
    for (uint32_t i = 0; i < segments; i++) {
        body += p[27 + i];
        if (27 + segments + (size_t)body > avail)
            break;
        if (p[27 + i] < 255) {
            keep = i + 1;
            keepBody = body;
        }
    }
    if (keep == 0)
        return 0;
    if (keep == segments && 27 + segments + (size_t)keepBody <= avail)
        return 27 + segments + keepBody;  // whole: left as it is, checksum and all
    memmove(p + 27 + keep, p + 27 + segments, keepBody);
    p[26] = (uint8_t)keep;
    const uint32_t bytes = 27 + keep + keepBody;
    const uint32_t crc = OggCrc(p, bytes);
    for (int k = 0; k < 4; k++)
        p[22 + k] = (uint8_t)(crc >> (8 * k));
    return bytes;
}

size_t KeepVorbisStreamPages(uint8_t *p, size_t n, const VorbisHeaderInfo &info)
{
    size_t in = info.headerEnd, out = info.headerEnd;
    uint32_t bytes = 0;
    while (in < n) {
        if (!PageFrame(p + in, n - in, bytes)) {
            // Damage: the decoder meets it as it would have.
            memmove(p + out, p + in, n - in);
            return out + (n - in);
        }
        uint32_t serial = Le32(p + in + 14);
        uint8_t flags = p[in + 5];
        const bool cut = bytes > n - in;  // the file ends inside this page
        if (cut && (serial != info.serial || (flags & 2)))
            break;  // dropped as it would be whole, and nothing follows it
        if (serial == info.serial) {
            if (flags & 2)
                break;  // the next link of a chain, under the same serial
            const size_t present = cut ? n - in : bytes;
            memmove(p + out, p + in, present);
            // A download cut short plays up to its last whole packet; on the last page a packet
            // that never ends goes too.
            if (cut || (flags & 4))
                bytes = KeepWholePackets(p + out, present);
            out += bytes;
            if (cut || (flags & 4))
                break;
        }
        in += bytes;
    }
    return out;
}

bool FindVorbisFirstGranule(const uint8_t *p, size_t n, VorbisFirstGranule &first)
{
    const uint64_t kNoGranule = ~(uint64_t)0;
    uint32_t packets = 0;
    bool open = false;   // a packet goes on from the page before
    bool audio = false;  // the open packet is an audio packet
    size_t pos = 0;
    OggPage page;
    while (pos < n && ParseOggPage(p + pos, n - pos, page)) {
        if (((page.headerType & 1) != 0) != open)
            return false;
        const uint8_t *lacing = p + pos + 27;
        const uint8_t *body = p + pos + page.headerBytes;
        uint32_t at = 0;
        bool ended = false;
        for (uint32_t i = 0; i < page.headerBytes - 27; i++) {
            // The decoder takes an empty packet for audio and skips one whose type bit is set.
            if (!open)
                audio = lacing[i] == 0 || !(body[at] & 1);
            open = true;
            at += lacing[i];
            if (lacing[i] < 255) {
                if (audio)
                    packets++;
                open = false;
                ended = true;
            }
        }
        if (ended) {
            if (page.granule == kNoGranule)
                return false;
            first.granule = page.granule;
            first.packets = packets;
            first.lastPage = (page.headerType & 4) != 0;
            return true;
        }
        if (page.headerType & 4)
            return false;
        pos += page.headerBytes + page.bodyBytes;
    }
    return false;
}
