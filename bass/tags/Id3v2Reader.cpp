// ID3v2.2, 2.3 and 2.4 tags: the text frames of title, artist, album, album artist, track and
// year. Frames are walked by their sizes, so pictures and other large frames are skipped
// without being read; compressed and encrypted frames are skipped as well. A 2.2 or 2.3 tag
// that is unsynchronised as a whole is read into memory (up to the scratch size) and restored
// there, since its frame headers are unsynchronised too.
#include "TagReaders.h"
#include <string.h>

namespace {

const int kMaxFrames = 4096;

bool IsSynchsafe(const uint8_t *p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }
uint32_t Synchsafe(const uint8_t *p)
{
    return ((uint32_t)p[0] << 21) | ((uint32_t)p[1] << 14) | ((uint32_t)p[2] << 7) | p[3];
}

// Undoes unsynchronisation in place (every 0xFF 0x00 loses its 0x00); returns the new length.
size_t Resync(uint8_t *p, size_t n)
{
    size_t w = 0;
    for (size_t r = 0; r < n; r++) {
        p[w++] = p[r];
        if (p[r] == 0xFF && r + 1 < n && p[r + 1] == 0x00)
            r++;
    }
    return w;
}

bool IsFrameIdChar(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'); }

bool FieldOfFrame(const uint8_t *id, int version, TagField &field)
{
    struct Name {
        const char *id;
        TagField field;
    };
    static const Name v22[] = {{"TT2", kFieldTitle}, {"TP1", kFieldArtist}, {"TAL", kFieldAlbum},
                               {"TP2", kFieldAlbumArtist}, {"TRK", kFieldTrack}, {"TYE", kFieldYear}};
    static const Name v23[] = {{"TIT2", kFieldTitle}, {"TPE1", kFieldArtist}, {"TALB", kFieldAlbum},
                               {"TPE2", kFieldAlbumArtist}, {"TRCK", kFieldTrack}, {"TYER", kFieldYear},
                               {"TDRC", kFieldYear}, {"TDRL", kFieldYear}};
    const Name *names = version == 2 ? v22 : v23;
    size_t count = version == 2 ? sizeof v22 / sizeof v22[0] : sizeof v23 / sizeof v23[0];
    size_t idLen = version == 2 ? 3 : 4;
    for (size_t i = 0; i < count; i++) {
        if (memcmp(names[i].id, id, idLen) == 0) {
            field = names[i].field;
            return true;
        }
    }
    return false;
}

void TextFrame(TagContext &c, TagField field, uint8_t *body, size_t n)
{
    if (n < 1)
        return;
    TagEncoding enc;
    switch (body[0]) {
    case 0: enc = kEncodingDeclaredLatin1; break;
    case 1: enc = kEncodingUtf16; break;
    case 2: enc = kEncodingUtf16Be; break;
    case 3: enc = kEncodingUtf8; break;
    default: return;
    }
    SetTagText(c, field, enc, body + 1, n - 1);
}

// True when the 2.4 frames in [pos, end) follow one another up to the padding or the end with
// their sizes read as synchsafe (or as plain numbers).
bool FramesChain(ByteSource &s, uint64_t pos, uint64_t end, bool plain)
{
    for (int frames = 0; frames < kMaxFrames; frames++) {
        uint8_t h[10];
        if (pos == end || (s.ReadExact(pos, h, 1) && h[0] == 0))
            return true;
        if (pos + 10 > end || !s.ReadExact(pos, h, 10))
            return false;
        for (int i = 0; i < 4; i++)
            if (!IsFrameIdChar(h[i]))
                return false;
        if (!plain && !IsSynchsafe(h + 4))
            return false;
        uint32_t size = plain ? TagBe32(h + 4) : Synchsafe(h + 4);
        if (size > end - pos - 10)
            return false;
        pos += 10 + size;
    }
    return false;
}

// The frames of one tag, in [pos, end) of s.
void ReadFrames(TagContext &c, ByteSource &s, uint64_t pos, uint64_t end, int version, bool unsyncFrames)
{
    // Some writers put plain sizes into 2.4 frames. A size that is no synchsafe number says
    // so, and so does a tag whose frames chain up only with plain sizes.
    bool plainSizes = version == 4 && !FramesChain(s, pos, end, false) && FramesChain(s, pos, end, true);
    const uint64_t headerLen = version == 2 ? 6 : 10;
    uint8_t body[kTextReadBytes + 8];
    for (int frames = 0; frames < kMaxFrames && pos + headerLen <= end; frames++) {
        uint8_t h[10];
        if (!s.ReadExact(pos, h, (size_t)headerLen))
            return;
        if (h[0] == 0)
            return;  // padding
        for (uint64_t i = 0; i < headerLen - (version == 2 ? 3 : 6); i++)
            if (!IsFrameIdChar(h[i]))
                return;
        uint32_t size;
        uint8_t format = 0;
        if (version == 2) {
            size = ((uint32_t)h[3] << 16) | (h[4] << 8) | h[5];
        } else if (version == 3) {
            size = TagBe32(h + 4);
            format = h[9];
        } else {
            size = !plainSizes && IsSynchsafe(h + 4) ? Synchsafe(h + 4) : TagBe32(h + 4);
            format = h[9];
        }
        if (size > end - pos - headerLen)
            return;  // a frame larger than its tag: nothing after it can be trusted
        uint64_t next = pos + headerLen + size;
        TagField field;
        if (size <= kMaxTextItemBytes && FieldOfFrame(h, version, field) && FieldIsEmpty(c, field)) {
            bool skip = false, unsync = unsyncFrames;
            uint32_t extra = 0;
            if (version == 3) {
                skip = (format & 0xC0) != 0;  // compressed or encrypted
                extra = (format & 0x20) ? 1 : 0;
            } else if (version == 4) {
                skip = (format & 0x0C) != 0;
                extra = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
                unsync = unsync || (format & 0x02);
            }
            if (!skip && size > extra) {
                size_t want = size - extra < kTextReadBytes ? size - extra : kTextReadBytes;
                size_t got = s.ReadAt(pos + headerLen + extra, body, want);
                if (unsync)
                    got = Resync(body, got);
                TextFrame(c, field, body, got);
            }
        }
        pos = next;
    }
}

}  // namespace

uint64_t Id3v2TagSizeAt(TagContext &c, uint64_t at)
{
    uint8_t h[10];
    if (!c.src->ReadExact(at, h, sizeof h) || memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF ||
        !IsSynchsafe(h + 6))
        return 0;
    uint64_t size = 10 + (uint64_t)Synchsafe(h + 6) + ((h[3] >= 4 && (h[5] & 0x10)) ? 10 : 0);
    return size;
}

void ReadId3v2(TagContext &c, uint64_t at, uint64_t limit)
{
    uint8_t h[10];
    if (!c.src->ReadExact(at, h, sizeof h))
        return;
    int version = h[3];
    uint8_t flags = h[5];
    uint64_t tag = Id3v2TagSizeAt(c, at);
    if (tag == 0 || version < 2 || version > 4)
        return;
    if (version == 2 && (flags & 0x40))
        return;  // 2.2 compression was never defined
    uint64_t body = Synchsafe(h + 6);
    uint64_t start = at + 10, end = start + body;
    if (end > limit)
        end = limit;
    if (end <= start)
        return;
    bool unsync = (flags & 0x80) != 0;
    if (unsync && version < 4) {
        size_t n = end - start < kScratchBytes ? (size_t)(end - start) : kScratchBytes;
        uint8_t *tag = TagScratch(c, n);
        if (!tag)
            return;
        n = c.src->ReadAt(start, tag, n);
        n = Resync(tag, n);
        MemorySource mem(tag, n);
        uint64_t pos = 0;
        if (version == 3 && (flags & 0x40)) {
            if (n < 4)
                return;
            pos = 4 + (uint64_t)TagBe32(tag);
        }
        ReadFrames(c, mem, pos, n, version, false);
        return;
    }
    uint64_t pos = start;
    if (version >= 3 && (flags & 0x40)) {
        uint8_t e[4];
        if (!c.src->ReadExact(pos, e, 4))
            return;
        if (version == 3)
            pos += 4 + (uint64_t)TagBe32(e);
        else if (IsSynchsafe(e))
            pos += Synchsafe(e);
        else
            return;
    }
    if (pos >= end)
        return;
    ReadFrames(c, *c.src, pos, end, version, unsync && version == 4);
}
