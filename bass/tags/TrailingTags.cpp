// The tags at the end of a file: ID3v1 (and v1.1's track number) in the last 128 bytes, an
// APEv2 tag before it, and a Lyrics3v2 block that some taggers put between the two. APE
// items are UTF-8 and rank above ID3v1, whose 30 bytes a field often overflow.
#include "TagReaders.h"
#include <string.h>

namespace {

const uint32_t kMaxApeItems = 4096;

bool KeyIs(const char *key, const char *name)
{
    for (; *key && *name; key++, name++) {
        char a = *key >= 'A' && *key <= 'Z' ? (char)(*key + 32) : *key;
        if (a != *name)
            return false;
    }
    return *key == 0 && *name == 0;
}

bool ApeField(const char *key, TagField &field)
{
    if (KeyIs(key, "title")) field = kFieldTitle;
    else if (KeyIs(key, "artist")) field = kFieldArtist;
    else if (KeyIs(key, "album")) field = kFieldAlbum;
    else if (KeyIs(key, "album artist") || KeyIs(key, "albumartist")) field = kFieldAlbumArtist;
    else if (KeyIs(key, "track")) field = kFieldTrack;
    else if (KeyIs(key, "year")) field = kFieldYear;
    else return false;
    return true;
}

// Items of an APEv2 tag in [pos, end).
void ReadApeItems(TagContext &c, uint64_t pos, uint64_t end, uint32_t count)
{
    if (count > kMaxApeItems)
        count = kMaxApeItems;
    uint8_t buf[8 + 256];
    for (uint32_t i = 0; i < count && pos + 8 + 2 <= end; i++) {
        size_t got = c.src->ReadAt(pos, buf, (size_t)(end - pos < sizeof buf ? end - pos : sizeof buf));
        if (got < 10)
            return;
        uint32_t valueSize = TagLe32(buf), itemFlags = TagLe32(buf + 4);
        const uint8_t *z = (const uint8_t *)memchr(buf + 8, 0, got - 8);
        if (!z)
            return;  // a key longer than 255 characters, or cut off
        size_t keyLen = z - (buf + 8);
        uint64_t value = pos + 8 + keyLen + 1;
        if (valueSize > end - value)
            return;
        TagField field;
        if (((itemFlags >> 1) & 3) == 0 && valueSize <= kMaxTextItemBytes && ApeField((const char *)buf + 8, field) &&
            FieldIsEmpty(c, field)) {
            uint8_t text[kTextReadBytes];
            size_t n = c.src->ReadAt(value, text, valueSize < sizeof text ? valueSize : sizeof text);
            SetTagText(c, field, kEncodingUtf8, text, n);
        }
        pos = value + valueSize;
    }
}

}  // namespace

void ReadTrailingTags(TagContext &c, uint64_t start, uint64_t &end)
{
    uint8_t v1[128];
    bool hasV1 = false;
    if (end - start >= 128 && c.src->ReadExact(end - 128, v1, 128) && memcmp(v1, "TAG", 3) == 0) {
        hasV1 = true;
        end -= 128;
    }
    uint8_t t[32];
    // Lyrics3v2: the block's size in six digits, then "LYRICS200".
    if (end - start >= 15 && c.src->ReadExact(end - 15, t, 15) && memcmp(t + 6, "LYRICS200", 9) == 0) {
        uint64_t size = 0;
        bool digits = true;
        for (int i = 0; i < 6; i++) {
            digits = digits && t[i] >= '0' && t[i] <= '9';
            size = size * 10 + (t[i] - '0');
        }
        if (digits && size + 15 <= end - start)
            end -= size + 15;
    }
    if (end - start >= 32 && c.src->ReadExact(end - 32, t, 32) && memcmp(t, "APETAGEX", 8) == 0) {
        uint32_t size = TagLe32(t + 12), count = TagLe32(t + 16), flags = TagLe32(t + 20);
        if (size >= 32 && size <= end - start) {
            uint64_t items = end - size;
            ReadApeItems(c, items, end - 32, count);
            end = items;
            if ((flags & 0x80000000u) && end - start >= 32) {
                uint8_t h[8];
                if (c.src->ReadExact(end - 32, h, 8) && memcmp(h, "APETAGEX", 8) == 0)
                    end -= 32;
            }
        }
    }
    if (hasV1) {
        SetTagText(c, kFieldTitle, kEncodingDeclaredLatin1, v1 + 3, 30);
        SetTagText(c, kFieldArtist, kEncodingDeclaredLatin1, v1 + 33, 30);
        SetTagText(c, kFieldAlbum, kEncodingDeclaredLatin1, v1 + 63, 30);
        SetTagText(c, kFieldYear, kEncodingDeclaredLatin1, v1 + 93, 4);
        if (v1[125] == 0 && v1[126] != 0) {  // ID3v1.1: the comment's last byte is the track
            uint8_t digits[4];
            int n = 0, number = v1[126];
            if (number >= 100) digits[n++] = (uint8_t)('0' + number / 100);
            if (number >= 10) digits[n++] = (uint8_t)('0' + number / 10 % 10);
            digits[n++] = (uint8_t)('0' + number % 10);
            SetTagText(c, kFieldTrack, kEncodingDeclaredLatin1, digits, n);
        }
    }
}
