// Tag text into the record's fields: every encoding a tag may declare, decoded defensively
// (no terminator, odd UTF-16 lengths, lone surrogate halves, invalid UTF-8), control
// characters made spaces, spaces trimmed, cut at a character boundary to the field's size.
#include "ShiftJis.h"
#include "TagReaders.h"
#include <string.h>

namespace {

const size_t kDecodeUnits = 512;  // more than any field keeps, so trimming sees the whole kept text

struct Decoded {
    TagChar units[kDecodeUnits];
    size_t n = 0;
    bool full = false;

    void Put(uint32_t cp)
    {
        if (full)
            return;
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029)
            cp = ' ';
        if (cp > 0x10FFFF)
            cp = 0xFFFD;
        if (cp > 0xFFFF) {
            if (n + 2 > kDecodeUnits) {
                full = true;
                return;
            }
            cp -= 0x10000;
            units[n++] = (TagChar)(0xD800 + (cp >> 10));
            units[n++] = (TagChar)(0xDC00 + (cp & 0x3FF));
            return;
        }
        if (n + 1 > kDecodeUnits) {
            full = true;
            return;
        }
        units[n++] = (TagChar)cp;
    }
};

size_t UntilNul(const uint8_t *p, size_t n)
{
    const void *z = memchr(p, 0, n);
    return z ? (size_t)((const uint8_t *)z - p) : n;
}

// Latin-1 as Windows writes it: 0x80 to 0x9F, control characters in Latin-1 itself, are the
// quotes, dashes and letters of code page 1252 there (the five it leaves out become spaces).
void DecodeLatin1(const uint8_t *p, size_t n, Decoded &d)
{
    static const uint16_t k1252[32] = {0x20AC, 0x20, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x20, 0x017D, 0x20,
                                       0x20, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x20, 0x017E, 0x0178};
    for (size_t i = 0; i < n && !d.full; i++)
        d.Put(p[i] >= 0x80 && p[i] < 0xA0 ? k1252[p[i] - 0x80] : p[i]);
}

void DecodeUtf16(const uint8_t *p, size_t n, bool bigEndian, Decoded &d)
{
    n &= ~(size_t)1;  // an odd last byte is half a unit
    for (size_t i = 0; i < n && !d.full; i += 2) {
        uint32_t u = bigEndian ? TagBe16(p + i) : TagLe16(p + i);
        if (u == 0)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 4 <= n) {
            uint32_t lo = bigEndian ? TagBe16(p + i + 2) : TagLe16(p + i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                d.Put(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        d.Put(u);  // a lone half becomes U+FFFD there
    }
}

// Length of the valid UTF-8 sequence at p (0 when invalid) and its code point.
size_t Utf8Sequence(const uint8_t *p, size_t n, uint32_t &cp)
{
    uint8_t b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    uint32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (len > n)
        return 0;
    for (size_t k = 1; k < len; k++) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// True when all of it is valid UTF-8 and some of it is beyond ASCII.
bool IsUtf8BeyondAscii(const uint8_t *p, size_t n)
{
    bool beyond = false;
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        size_t len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0)
            return false;
        beyond |= len > 1;
        i += len;
    }
    return beyond;
}

void DecodeUtf8(const uint8_t *p, size_t n, Decoded &d)
{
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3, n -= 3;
    for (size_t i = 0; i < n && !d.full;) {
        uint32_t cp;
        size_t len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) {
            d.Put(0xFFFD);
            i++;
        } else {
            d.Put(cp);
            i += len;
        }
    }
}

void DecodeDeclaredLatin1(const uint8_t *p, size_t n, unsigned codePage, Decoded &d)
{
    if (codePage == 932 && IsShiftJis(p, n)) {
        size_t made = ShiftJisToWide(p, n, d.units, kDecodeUnits);
        if (made > 0) {
            // The system's characters, through the same clean-up as every other text.
            TagChar copy[kDecodeUnits];
            memcpy(copy, d.units, made * sizeof(TagChar));
            d.n = 0;
            for (size_t i = 0; i < made; i++)
                d.Put(copy[i]);
            return;
        }
    }
    DecodeLatin1(p, n, d);
}

TagChar *FieldBuffer(TrackInfo &info, TagField field, size_t &cap)
{
    cap = kTagTextUnits;
    switch (field) {
    case kFieldTitle: return info.title;
    case kFieldArtist: return info.artist;
    case kFieldAlbum: return info.album;
    case kFieldAlbumArtist: return info.albumArtist;
    case kFieldTrack: cap = kTagShortUnits; return info.track;
    case kFieldYear: cap = kTagShortUnits; return info.year;
    }
    return nullptr;
}

bool IsSpace(TagChar c) { return c == ' ' || c == 0x3000 || c == 0xA0 || c == 0xFEFF; }
bool IsDigit(TagChar c) { return c >= '0' && c <= '9'; }

bool Store(TagContext &c, TagField field, const TagChar *u, size_t n)
{
    size_t cap;
    TagChar *dst = FieldBuffer(*c.info, field, cap);
    if (!dst || dst[0])
        return false;
    size_t b = 0, e = n;
    while (b < e && IsSpace(u[b]))
        b++;
    while (e > b && IsSpace(u[e - 1]))
        e--;
    if (field == kFieldTrack) {
        // "3/12" is track 3 of 12: the column shows and sorts by the first number.
        size_t s = b;
        while (s < e && u[s] != '/')
            s++;
        e = s;
        while (e > b && IsSpace(u[e - 1]))
            e--;
        uint32_t number = 0;
        for (size_t i = b; i < e && IsDigit(u[i]) && number < 100000000; i++)
            number = number * 10 + (u[i] - '0');
        if (b < e)
            c.info->trackNumber = number;
    } else if (field == kFieldYear && e - b >= 4 && IsDigit(u[b]) && IsDigit(u[b + 1]) && IsDigit(u[b + 2]) &&
               IsDigit(u[b + 3])) {
        e = b + 4;  // the year of a full date
    }
    if (b == e)
        return false;
    size_t len = e - b;
    if (len > cap - 1) {
        len = cap - 1;
        if (u[b + len - 1] >= 0xD800 && u[b + len - 1] <= 0xDBFF)
            len--;  // never half a surrogate pair
        while (len > 0 && IsSpace(u[b + len - 1]))
            len--;
    }
    memcpy(dst, u + b, len * sizeof(TagChar));
    dst[len] = 0;
    return true;
}

}  // namespace

bool FieldIsEmpty(const TagContext &c, TagField field)
{
    size_t cap;
    TagChar *dst = FieldBuffer(*c.info, field, cap);
    return dst && dst[0] == 0;
}

bool SetTagText(TagContext &c, TagField field, TagEncoding enc, const uint8_t *p, size_t n)
{
    if (!FieldIsEmpty(c, field) || !p)
        return false;
    if (n > kTextReadBytes)
        n = kTextReadBytes;
    Decoded d;
    switch (enc) {
    case kEncodingDeclaredLatin1:
        DecodeDeclaredLatin1(p, UntilNul(p, n), c.codePage, d);
        break;
    case kEncodingAnsiOrUtf8: {
        size_t len = UntilNul(p, n);
        if (IsUtf8BeyondAscii(p, len))
            DecodeUtf8(p, len, d);
        else
            DecodeDeclaredLatin1(p, len, c.codePage, d);
        break;
    }
    case kEncodingUtf16:
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
            DecodeUtf16(p + 2, n - 2, false, d);
        else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
            DecodeUtf16(p + 2, n - 2, true, d);
        else  // no mark: big-endian only when the first unit reads as ASCII that way
            DecodeUtf16(p, n, n >= 2 && p[0] == 0 && p[1] != 0, d);
        break;
    case kEncodingUtf16Le:
        DecodeUtf16(p, n, false, d);
        break;
    case kEncodingUtf16Be:
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
            DecodeUtf16(p + 2, n - 2, false, d);
        else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
            DecodeUtf16(p + 2, n - 2, true, d);
        else
            DecodeUtf16(p, n, true, d);
        break;
    case kEncodingUtf8:
        DecodeUtf8(p, UntilNul(p, n), d);
        break;
    }
    return Store(c, field, d.units, d.n);
}

bool SetTagTextWide(TagContext &c, TagField field, const TagChar *p, size_t n)
{
    if (!FieldIsEmpty(c, field))
        return false;
    Decoded d;
    for (size_t i = 0; i < n && !d.full && p[i]; i++)
        d.Put(p[i]);
    return Store(c, field, d.units, d.n);
}

void SetLength(TagContext &c, uint64_t samples, uint32_t rate, bool exact)
{
    if (rate == 0 || rate > 1000000 || (c.info->flags & kTrackLengthKnown))
        return;
    // Rounded to the nearest millisecond; samples beyond a 49-day length are not believed.
    if (samples / rate > 0xFFFFFFFFu / 1000 - 1)
        return;
    c.info->lengthMs = (uint32_t)((samples * 1000 + rate / 2) / rate);
    c.info->flags |= kTrackLengthKnown;
    if (exact) {
        c.info->flags |= kTrackLengthExact;
        c.info->lengthSamples = samples;
        c.info->sampleRate = rate;
    }
}

void SetLengthMs(TagContext &c, uint64_t ms)
{
    if ((c.info->flags & kTrackLengthKnown) || ms > 0xFFFFFFFFu - 1)
        return;
    c.info->lengthMs = (uint32_t)ms;
    c.info->flags |= kTrackLengthKnown;
}
