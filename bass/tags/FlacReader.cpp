// FLAC: the metadata blocks after "fLaC" (which an ID3v2 tag may precede): STREAMINFO for
// the exact length, VORBIS_COMMENT for the tags. Blocks are walked by their sizes, so
// pictures and padding are never read.
#include "TagReaders.h"
#include <string.h>

namespace {

const int kMaxBlocks = 1024;

// The bytes of [pos, end) of a source.
class RangeStream : public TagStream {
public:
    RangeStream(ByteSource &s, uint64_t pos, uint64_t end) : s_(s), pos_(pos), end_(end) {}
    bool Read(void *buf, size_t n) override
    {
        if (n > end_ - pos_ || !s_.ReadExact(pos_, buf, n))
            return false;
        pos_ += n;
        return true;
    }
    bool Skip(uint64_t n) override
    {
        if (n > end_ - pos_)
            return false;
        pos_ += n;
        return true;
    }

private:
    ByteSource &s_;
    uint64_t pos_, end_;
};

}  // namespace

bool ReadFlac(TagContext &c, uint64_t at)
{
    uint8_t magic[4];
    if (!c.src->ReadExact(at, magic, 4) || memcmp(magic, "fLaC", 4) != 0)
        return false;
    c.info->format = kTrackFormatFlac;
    uint64_t pos = at + 4;
    for (int i = 0; i < kMaxBlocks; i++) {
        uint8_t h[4];
        if (!c.src->ReadExact(pos, h, 4))
            break;
        uint32_t len = ((uint32_t)h[1] << 16) | (h[2] << 8) | h[3];
        uint64_t body = pos + 4;
        if (len > c.size - body)
            break;
        int type = h[0] & 0x7F;
        if (type == 0 && len >= 34) {
            uint8_t b[34];
            if (c.src->ReadExact(body, b, sizeof b)) {
                uint32_t rate = ((uint32_t)b[10] << 12) | (b[11] << 4) | (b[12] >> 4);
                uint64_t total = ((uint64_t)(b[13] & 0x0F) << 32) | TagBe32(b + 14);
                if (total > 0)  // 0 means the encoder did not know
                    SetLength(c, total, rate, true);
            }
        } else if (type == 4) {
            RangeStream s(*c.src, body, body + len);
            ReadVorbisComments(c, s);
        }
        if (h[0] & 0x80)
            break;  // the last metadata block
        pos = body + len;
    }
    return true;
}
