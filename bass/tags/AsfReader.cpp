// WMA and other ASF files: the objects of the header object. Content Description holds the
// title and the artist; Extended Content Description the album, album artist, track and year
// under "WM/" names; File Properties the play duration, which counts the preroll too.
#include "TagReaders.h"
#include <string.h>

namespace {

// ReadAsf checks the file's first 30 bytes for the header GUID, then steps through the header's
// objects by their stated sizes and matches each one's GUID against the three below. A match is
// read in place or handed to ContentDescription or ExtendedContent with the object's bounds, and
// other objects are stepped over. Results go into the TagContext, which also supplies the source
// and the file size. Lengths read from the file are compared with the space left before they are
// used, and one that doesn't fit ends the walk it belongs to.
const uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kContentDescriptionGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kExtendedContentGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                          0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// Bounds the walk in ReadAsf, whatever count the header states.
const uint32_t kMaxObjects = 1024;
const uint32_t kMaxNameBytes = 64;  // every wanted name is shorter

// True when the UTF-16LE name of n bytes is the ASCII name.
bool NameIs(const uint8_t *p, size_t n, const char *name)
{
    while (n >= 2 && TagLe16(p + n - 2) == 0)
        n -= 2;  // the terminator the name carries
    // "Title" with its terminator is 12 bytes, cut to 10 above; the loop stops at k = 5, where
    // both ends meet. A longer name, a mere prefix or an odd byte count fails the last test.
    size_t k = 0;
    for (; k * 2 + 1 < n && name[k]; k++)
        if (TagLe16(p + k * 2) != (uint8_t)name[k])
            return false;
    return k * 2 == n && name[k] == 0;
}

// Writes the number in decimal without leading zeros: 105 skips the larger powers of ten, then
// gives 1, 0, 5. The d == 1 case keeps a single "0" for zero, and ten digits hold any 32-bit
// value.
void NumberText(TagContext &c, TagField field, uint32_t number)
{
    uint8_t digits[10];
    int k = 0;
    for (uint32_t d = 1000000000; d > 0; d /= 10)
        if (number >= d || d == 1)
            digits[k++] = (uint8_t)('0' + number / d % 10);
    SetTagText(c, field, kEncodingUtf8, digits, k);
}

void ContentDescription(TagContext &c, uint64_t pos, uint64_t end)
{
    uint8_t h[10];
    if (end - pos < 10 || !c.src->ReadExact(pos, h, 10))
        return;
    uint64_t at = pos + 10;
    uint16_t titleLen = TagLe16(h), authorLen = TagLe16(h + 2);
    uint8_t text[kTextReadBytes];
    if (titleLen <= end - at) {
        size_t n = c.src->ReadAt(at, text, titleLen < sizeof text ? titleLen : sizeof text);
        SetTagText(c, kFieldTitle, kEncodingUtf16Le, text, n);
    }
    // Advances by the full stated length, even when only part of the title was read, so the artist
    // is found at its true place. A title length that overruns the object puts this past end,
    // hence the test before the subtraction below.
    at += titleLen;
    if (at <= end && authorLen <= end - at) {
        size_t n = c.src->ReadAt(at, text, authorLen < sizeof text ? authorLen : sizeof text);
        SetTagText(c, kFieldArtist, kEncodingUtf16Le, text, n);
    }
}

void ExtendedContent(TagContext &c, uint64_t pos, uint64_t end)
{
    uint8_t b[2];
    if (end - pos < 2 || !c.src->ReadExact(pos, b, 2))
        return;
    uint32_t count = TagLe16(b);
    pos += 2;
    uint32_t zeroBasedTrack = 0;
    bool haveZeroBased = false;
    uint8_t name[kMaxNameBytes];
    uint8_t value[kTextReadBytes];
    for (uint32_t i = 0; i < count && pos + 2 <= end; i++) {
        if (!c.src->ReadExact(pos, b, 2))
            return;
        uint32_t nameLen = TagLe16(b);
        // The 6 is the name length field (2) plus the type and value length after the name (4).
        if (nameLen + 6 > end - pos)
            return;
        uint8_t tv[4];
        if (!c.src->ReadExact(pos + 2 + nameLen, tv, 4))
            return;
        uint32_t type = TagLe16(tv), valueLen = TagLe16(tv + 2);
        uint64_t valueAt = pos + 2 + nameLen + 4;
        if (valueLen > end - valueAt)
            return;
        // An entry whose name is too long for the buffer is still stepped over by its lengths.
        if (nameLen <= sizeof name && c.src->ReadExact(pos + 2, name, nameLen)) {
            TagField field;
            bool wanted = true, zeroBased = false;
            if (NameIs(name, nameLen, "WM/AlbumTitle")) field = kFieldAlbum;
            else if (NameIs(name, nameLen, "WM/AlbumArtist")) field = kFieldAlbumArtist;
            else if (NameIs(name, nameLen, "WM/TrackNumber")) field = kFieldTrack;
            else if (NameIs(name, nameLen, "WM/Track")) field = kFieldTrack, zeroBased = true;
            else if (NameIs(name, nameLen, "WM/Year")) field = kFieldYear;
            else if (NameIs(name, nameLen, "Title")) field = kFieldTitle;
            else if (NameIs(name, nameLen, "Author")) field = kFieldArtist;
            else wanted = false;
            // The first value found for a field stays; later duplicates are ignored.
            if (wanted && FieldIsEmpty(c, field)) {
                size_t n = c.src->ReadAt(valueAt, value, valueLen < sizeof value ? valueLen : sizeof value);
                uint32_t number = 0;
                bool isNumber = false;
                // Types 3, 5 and 4 are read as 32, 16 and 64-bit integers, the last only when its
                // upper half is zero.
                if (type == 3 && n >= 4)
                    number = TagLe32(value), isNumber = true;
                else if (type == 5 && n >= 2)
                    number = TagLe16(value), isNumber = true;
                else if (type == 4 && n >= 8 && TagLe32(value + 4) == 0)
                    number = TagLe32(value), isNumber = true;
                // Held back until the loop ends, since WM/TrackNumber may come later in the list.
                // The limit keeps the + 1 from wrapping to 0.
                if (zeroBased) {
                    // Only where WM/TrackNumber is missing, and counted from 0.
                    if (isNumber && number < 0xFFFFFFFFu)
                        zeroBasedTrack = number + 1, haveZeroBased = true;
                } else if (type == 0) {
                    SetTagText(c, field, kEncodingUtf16Le, value, n);
                } else if (isNumber && field == kFieldTrack) {
                    NumberText(c, field, number);
                }
            }
        }
        pos = valueAt + valueLen;
    }
    if (haveZeroBased && FieldIsEmpty(c, kFieldTrack))
        NumberText(c, kFieldTrack, zeroBasedTrack);
}

}  // namespace

bool ReadAsf(TagContext &c)
{
    uint8_t h[30];
    if (!c.src->ReadExact(0, h, 30) || memcmp(h, kHeaderGuid, 16) != 0)
        return false;
    c.info->format = kTrackFormatAsf;
    uint64_t headerSize = TagLe64(h + 16);
    // An impossible header size falls back to the file size, so the objects can still be walked.
    if (headerSize < 30 || headerSize > c.size)
        headerSize = c.size;
    uint32_t count = TagLe32(h + 24);
    if (count > kMaxObjects)
        count = kMaxObjects;
    uint64_t pos = 30;
    for (uint32_t i = 0; i < count && pos + 24 <= headerSize; i++) {
        uint8_t o[24];
        if (!c.src->ReadExact(pos, o, 24))
            break;
        uint64_t size = TagLe64(o + 16);
        // An object's size includes its own 24 bytes; a smaller one could leave pos standing
        // still. What earlier objects gave is kept, and the result is still true.
        if (size < 24 || size > headerSize - pos)
            break;
        uint64_t body = pos + 24, end = pos + size;
        if (memcmp(o, kFilePropertiesGuid, 16) == 0 && size >= 24 + 68) {
            uint8_t p[68];
            if (c.src->ReadExact(body, p, sizeof p) && !(TagLe32(p + 64) & 1)) {  // 1: a broadcast, no duration
                // Play duration is in 100 ns units, preroll in milliseconds: 1,800,000,000 gives
                // 180,000 ms, less a preroll of 3,000 leaves 177,000. Where the preroll is not
                // smaller, no length is set, as the unsigned difference would wrap.
                uint64_t play = TagLe64(p + 40), preroll = TagLe64(p + 56);
                uint64_t ms = play / 10000;
                if (ms > preroll)
                    SetLengthMs(c, ms - preroll);
            }
        } else if (memcmp(o, kContentDescriptionGuid, 16) == 0) {
            ContentDescription(c, body, end);
        } else if (memcmp(o, kExtendedContentGuid, 16) == 0) {
            ExtendedContent(c, body, end);
        }
        pos = end;
    }
    return true;
}
