// The reader's entry: the format from the file's first bytes, then that format's reader.
// MP3 is what remains: ID3v2 tags at the start (any number, each skipped by its size), the
// tags at the end, and the stream's first frame for the length.
#include "TagHeap.h"
#include "TagReaders.h"
#include <string.h>

namespace {

const int kMaxLeadingTags = 16;
const uint8_t kAsfHeader[4] = {0x30, 0x26, 0xB2, 0x75};

bool ReadAny(TagContext &c)
{
    uint8_t h[12];
    size_t n = c.src->ReadAt(0, h, sizeof h);
    if (n >= 4 && memcmp(h, "OggS", 4) == 0)
        return ReadOgg(c);
    if (n >= 4 && memcmp(h, kAsfHeader, 4) == 0)
        return ReadAsf(c);
    if (n >= 12 && memcmp(h, "RIFF", 4) == 0)
        return ReadWav(c);
    if (n >= 8 && (memcmp(h + 4, "ftyp", 4) == 0 || memcmp(h + 4, "moov", 4) == 0))
        return ReadMp4(c);
    uint64_t pos = 0;
    for (int i = 0; i < kMaxLeadingTags; i++) {
        uint64_t size = Id3v2TagSizeAt(c, pos);
        if (size == 0)
            break;
        ReadId3v2(c, pos, c.size);
        if (size > c.size - pos)
            return false;  // the tag claims more than the file: no audio can follow
        pos += size;
    }
    if (ReadFlac(c, pos))
        return true;
    uint64_t end = c.size;
    ReadTrailingTags(c, pos, end);
    ReadMp3Length(c, pos, end);
    return c.info->format != kTrackFormatUnknown;
}

}  // namespace

uint8_t *TagScratch(TagContext &c, size_t bytes)
{
    if (bytes > kScratchBytes)
        return nullptr;
    if (c.scratch && c.scratchBytes >= bytes)
        return c.scratch;
    TagFree(c.scratch);
    c.scratch = (uint8_t *)TagAlloc(bytes);
    c.scratchBytes = c.scratch ? bytes : 0;
    return c.scratch;
}

bool ReadTrackInfo(ByteSource &src, unsigned codePage, TrackInfo &out)
{
    memset(&out, 0, sizeof out);
    TagContext c;
    c.src = &src;
    c.size = src.Size();
    c.codePage = codePage;
    c.info = &out;
    c.scratch = nullptr;
    c.scratchBytes = 0;
    bool known = ReadAny(c);
    TagFree(c.scratch);
    return known;
}
