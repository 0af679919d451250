// WAV: the length from the data chunk's size and the format, the tags from a LIST/INFO
// chunk and from an "id3 " chunk (an ID3v2 tag inside the RIFF file, which ranks first).
#include "TagReaders.h"
#include <string.h>

namespace {

const int kMaxChunks = 1024;

bool Is(const uint8_t *id, const char *name) { return memcmp(id, name, 4) == 0; }

void InfoList(TagContext &c, uint64_t pos, uint64_t end)
{
    uint8_t text[kTextReadBytes];
    for (int i = 0; i < kMaxChunks && pos + 8 <= end; i++) {
        uint8_t h[8];
        if (!c.src->ReadExact(pos, h, 8))
            return;
        uint32_t size = TagLe32(h + 4);
        if (size > end - pos - 8)
            return;
        TagField field;
        bool wanted = true;
        if (Is(h, "INAM")) field = kFieldTitle;
        else if (Is(h, "IART")) field = kFieldArtist;
        else if (Is(h, "IPRD")) field = kFieldAlbum;
        else if (Is(h, "ICRD")) field = kFieldYear;
        else if (Is(h, "ITRK") || Is(h, "IPRT")) field = kFieldTrack;
        else wanted = false;
        if (wanted && size <= kMaxTextItemBytes && FieldIsEmpty(c, field)) {
            size_t n = c.src->ReadAt(pos + 8, text, size < sizeof text ? size : sizeof text);
            // Written in the writer's code page or, by newer tools, in UTF-8.
            SetTagText(c, field, kEncodingAnsiOrUtf8, text, n);
        }
        pos += 8 + (uint64_t)size + (size & 1);
    }
}

}  // namespace

bool ReadWav(TagContext &c)
{
    uint8_t h[12];
    if (!c.src->ReadExact(0, h, 12) || !Is(h, "RIFF") || !Is(h + 8, "WAVE"))
        return false;
    c.info->format = kTrackFormatWav;
    uint16_t formatTag = 0, blockAlign = 0;
    uint32_t rate = 0, bytesPerSecond = 0;
    uint64_t dataBytes = 0;
    bool haveFormat = false, haveData = false;
    uint64_t infoAt = 0, infoEnd = 0;
    uint64_t pos = 12;
    for (int i = 0; i < kMaxChunks && pos + 8 <= c.size; i++) {
        uint8_t ch[8];
        if (!c.src->ReadExact(pos, ch, 8))
            break;
        uint64_t size = TagLe32(ch + 4), body = pos + 8;
        uint64_t avail = c.size - body;
        if (Is(ch, "data")) {
            // A writer that could not seek back leaves the size at 0 or all ones: up to the end.
            haveData = true;
            dataBytes = (size > avail || size == 0) ? avail : size;
            if (size > avail)
                break;
        } else if (size > avail) {
            break;
        } else if (Is(ch, "fmt ") && size >= 16) {
            uint8_t f[16];
            if (c.src->ReadExact(body, f, 16)) {
                haveFormat = true;
                formatTag = TagLe16(f);
                rate = TagLe32(f + 4);
                bytesPerSecond = TagLe32(f + 8);
                blockAlign = TagLe16(f + 12);
            }
        } else if (Is(ch, "LIST") && size >= 4) {
            uint8_t t[4];
            if (c.src->ReadExact(body, t, 4) && Is(t, "INFO") && infoEnd == 0)
                infoAt = body + 4, infoEnd = body + size;
        } else if (Is(ch, "id3 ") || Is(ch, "ID3 ")) {
            ReadId3v2(c, body, body + size);
        }
        pos = body + size + (size & 1);
    }
    if (infoEnd)
        InfoList(c, infoAt, infoEnd);
    if (haveFormat && haveData) {
        bool pcm = formatTag == 1 || formatTag == 3 || formatTag == 0xFFFE;
        if (pcm && blockAlign > 0)
            SetLength(c, dataBytes / blockAlign, rate, true);
        else if (bytesPerSecond > 0 && dataBytes < (1ull << 52))
            SetLengthMs(c, dataBytes * 1000 / bytesPerSecond);
    }
    return true;
}
