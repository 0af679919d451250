// MP4 and M4A (and QuickTime files of the same build): the iTunes-style items under
// moov/udta/meta/ilst, and the length of the sound track from its mdhd, less the priming
// samples its edit list skips (mvhd's length when there is no sound track). Atoms are walked
// by their sizes (mdat, which holds the audio, is never read); nesting deeper than 64 levels
// is refused, and so is a file of more atoms than any real one has.
#include "TagReaders.h"
#include <string.h>

namespace {

const int kMaxAtoms = 10000;

struct Mp4State {
    int atoms = 0;
    uint32_t movieScale = 0;
    uint64_t movieDuration = 0;
    bool haveMovie = false;
    // The track being walked.
    bool sound = false;
    uint32_t scale = 0;
    uint64_t duration = 0;
    bool haveMedia = false;
    int64_t editStart = -1;
    uint64_t editDuration = 0;
    // The first sound track's length.
    bool haveSound = false;
    uint64_t soundSamples = 0;
    uint32_t soundRate = 0;
};

bool Is(const uint8_t *type, const char *name) { return memcmp(type, name, 4) == 0; }

// Reads the version, time scale and duration of an mvhd or mdhd payload.
bool TimeHeader(TagContext &c, uint64_t pos, uint64_t len, uint32_t &scale, uint64_t &duration)
{
    uint8_t b[32];
    if (len < 24 || !c.src->ReadExact(pos, b, len < sizeof b ? (size_t)len : sizeof b))
        return false;
    if (b[0] == 1) {
        if (len < 32)
            return false;
        scale = TagBe32(b + 20);
        duration = TagBe64(b + 24);
    } else {
        scale = TagBe32(b + 12);
        duration = TagBe32(b + 16);
    }
    return scale > 0;
}

void ItemData(TagContext &c, const uint8_t *item, uint64_t pos, uint64_t len)
{
    TagField field;
    if (Is(item, "\xA9nam")) field = kFieldTitle;
    else if (Is(item, "\xA9" "ART")) field = kFieldArtist;
    else if (Is(item, "aART")) field = kFieldAlbumArtist;
    else if (Is(item, "\xA9" "alb")) field = kFieldAlbum;
    else if (Is(item, "trkn")) field = kFieldTrack;
    else if (Is(item, "\xA9" "day")) field = kFieldYear;
    else return;
    if (len < 8 || len > kMaxTextItemBytes || !FieldIsEmpty(c, field))
        return;
    uint8_t b[kTextReadBytes];
    size_t n = c.src->ReadAt(pos, b, len < sizeof b ? (size_t)len : sizeof b);
    if (n < 8)
        return;
    uint32_t type = TagBe32(b) & 0xFFFFFF;
    const uint8_t *v = b + 8;
    size_t vn = n - 8;
    if (field == kFieldTrack) {
        if (vn < 4 || (type != 0 && type != 21))
            return;
        unsigned number = TagBe16(v + 2);
        if (number == 0)
            return;
        uint8_t digits[6];
        int k = 0;
        for (unsigned d = 10000; d > 0; d /= 10)
            if (number >= d || d == 1)
                digits[k++] = (uint8_t)('0' + number / d % 10);
        SetTagText(c, field, kEncodingUtf8, digits, k);
    } else if (type == 1) {
        SetTagText(c, field, kEncodingUtf8, v, vn);
    } else if (type == 2) {
        SetTagText(c, field, kEncodingUtf16Be, v, vn);
    }
}

void EndTrack(Mp4State &m)
{
    if (m.sound && m.haveMedia && !m.haveSound) {
        uint64_t samples = m.duration;
        if (m.editStart >= 0 && (uint64_t)m.editStart < samples)
            samples -= (uint64_t)m.editStart;
        // An edit shorter than the media also cuts the padding at the end; it counts where it
        // is shorter by more than its own rounding.
        if (m.editStart >= 0 && m.movieScale > 0 && m.editDuration > 0 && m.editDuration < (1ull << 32)) {
            uint64_t edited = m.editDuration * m.scale / m.movieScale;
            if (edited + m.scale / m.movieScale + 1 < samples)
                samples = edited;
        }
        m.haveSound = true;
        m.soundSamples = samples;
        m.soundRate = m.scale;
    }
    m.sound = m.haveMedia = false;
    m.editStart = -1;
    m.editDuration = 0;
}

// The children of a container atom in [pos, end).
void Walk(TagContext &c, Mp4State &m, uint64_t pos, uint64_t end, int depth, const uint8_t *parent)
{
    if (depth > kMaxAtomDepth)
        return;
    while (pos + 8 <= end && ++m.atoms <= kMaxAtoms) {
        uint8_t h[16];
        if (!c.src->ReadExact(pos, h, 8))
            return;
        uint64_t size = TagBe32(h), header = 8;
        if (size == 1) {
            if (end - pos < 16 || !c.src->ReadExact(pos + 8, h + 8, 8))
                return;
            size = TagBe64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (size < header || size > end - pos)
            return;
        const uint8_t *type = h + 4;
        uint64_t body = pos + header, len = size - header;
        if (Is(type, "moov") || Is(type, "udta") || Is(type, "mdia") || Is(type, "edts") || Is(type, "ilst")) {
            Walk(c, m, body, body + len, depth + 1, type);
        } else if (Is(type, "trak")) {
            EndTrack(m);
            Walk(c, m, body, body + len, depth + 1, type);
            EndTrack(m);
        } else if (Is(type, "meta")) {
            // A full box in MP4 (version and flags first); QuickTime's has its children at once.
            uint8_t v[8];
            uint64_t skip = 4;
            if (len >= 8 && c.src->ReadExact(body, v, 8) && (Is(v + 4, "hdlr") || Is(v + 4, "ilst")) &&
                TagBe32(v) >= 8)
                skip = 0;
            if (len >= skip)
                Walk(c, m, body + skip, body + len, depth + 1, type);
        } else if (Is(type, "mvhd")) {
            m.haveMovie = TimeHeader(c, body, len, m.movieScale, m.movieDuration);
        } else if (Is(type, "mdhd")) {
            m.haveMedia = TimeHeader(c, body, len, m.scale, m.duration);
        } else if (Is(type, "hdlr") && parent && Is(parent, "mdia")) {
            uint8_t b[12];
            if (len >= 12 && c.src->ReadExact(body, b, 12))
                m.sound = Is(b + 8, "soun");
        } else if (Is(type, "elst")) {
            uint8_t b[28];
            size_t n = len < sizeof b ? (size_t)len : sizeof b;
            if (n >= 16 && c.src->ReadExact(body, b, n) && TagBe32(b + 4) >= 1) {
                if (b[0] == 1 && n >= 24) {
                    m.editDuration = TagBe64(b + 8);
                    m.editStart = (int64_t)TagBe64(b + 16);
                } else if (b[0] == 0) {
                    m.editDuration = TagBe32(b + 8);
                    m.editStart = (int32_t)TagBe32(b + 12);
                }
            }
        } else if (parent && Is(parent, "ilst")) {
            // An item: its value is in a "data" atom inside.
            uint64_t p = body;
            for (int k = 0; k < 8 && p + 8 <= body + len; k++) {
                uint8_t d[8];
                if (!c.src->ReadExact(p, d, 8))
                    break;
                uint64_t dsize = TagBe32(d);
                if (dsize < 8 || dsize > body + len - p)
                    break;
                if (Is(d + 4, "data")) {
                    ItemData(c, type, p + 8, dsize - 8);
                    break;
                }
                p += dsize;
            }
        }
        pos += size;
    }
}

}  // namespace

bool ReadMp4(TagContext &c)
{
    uint8_t h[8];
    if (!c.src->ReadExact(0, h, 8) || !(Is(h + 4, "ftyp") || Is(h + 4, "moov")))
        return false;
    c.info->format = kTrackFormatMp4;
    Mp4State m;
    Walk(c, m, 0, c.size, 0, nullptr);
    if (m.haveSound && m.soundSamples < (1ull << 48))
        SetLength(c, m.soundSamples, m.soundRate, false);
    else if (m.haveMovie && m.movieDuration < (1ull << 48))
        SetLength(c, m.movieDuration, m.movieScale, false);
    return true;
}
