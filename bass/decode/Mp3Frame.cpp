// MPEG audio frame parsing. A frame is trusted only when the next header follows where its
// length says, which keeps tags, album art and other junk away from the decoder.
#include "decode/Mp3Frame.h"
#include <string.h>

uint32_t Id3v2TagSize(const uint8_t *p, size_t n)
{
    if (n < 10 || memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF)
        return 0;
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80)
        return 0;
    uint32_t body = ((uint32_t)p[6] << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

static const uint64_t kJunkSearchLimit = 1u << 20;
static const int kConfirmFrames = 3;

bool ProbeMp3(ByteSource &src, Mp3StreamInfo &out)
{
    memset(&out, 0, sizeof out);
    const uint64_t size = src.Size();
    uint64_t pos = 0;
    // Several ID3v2 tags may follow one another.
    for (int tags = 0; tags < 16; tags++) {
        uint8_t tag[10];
        if (!src.ReadExact(pos, tag, sizeof tag))
            break;
        uint32_t t = Id3v2TagSize(tag, sizeof tag);
        if (t == 0)
            break;
        pos += t;
    }
    uint64_t limit = pos + kJunkSearchLimit;
    uint8_t win[4096];
    while (pos < size && pos < limit) {
        size_t got = src.ReadAt(pos, win, sizeof win);
        if (got < 4)
            return false;
        size_t i = 0;
        for (; i + 4 <= got; i++) {
            Mp3Header h;
            if (win[i] != 0xFF || !ParseMp3Header(win + i, h))
                continue;
            // Confirm by the frames that follow; a stream shorter than that ends exactly at the file's end.
            uint64_t at = pos + i;
            uint64_t next = at + h.frameBytes;
            int confirmed = 1;
            while (confirmed < kConfirmFrames) {
                uint8_t nh[4];
                Mp3Header h2;
                if (next == size)
                    break;
                if (!src.ReadExact(next, nh, 4) || !ParseMp3Header(nh, h2) || !Mp3SameStream(h, h2))
                    break;
                next += h2.frameBytes;
                confirmed++;
            }
            bool endsAtFile = next == size || next == size - 128;  // an ID3v1 tag may close the file
            if (confirmed < kConfirmFrames && !(endsAtFile && next <= size))
                continue;
            out.first = h;
            out.audioStart = at;
            uint8_t frame[2048];
            size_t n = src.ReadAt(at, frame, (size_t)h.frameBytes < sizeof frame ? (size_t)h.frameBytes : sizeof frame);
            ParseMp3InfoFrame(frame, n, h, out.info);
            if (out.info.present)
                out.audioStart = at + h.frameBytes;
            return true;
        }
        pos += i;
    }
    return false;
}

Mp3FrameScanner::Mp3FrameScanner(ByteSource &src, const Mp3Header &ref, uint64_t start)
    : src_(src), ref_(ref), pos_(start), end_(src.Size())
{
}

bool Mp3FrameScanner::HeaderAt(uint64_t pos, Mp3Header &h)
{
    uint8_t b[4];
    return src_.ReadExact(pos, b, 4) && ParseMp3Header(b, h) && Mp3SameStream(ref_, h);
}

// Junk between frames is skipped byte by byte, but no further than the first frame is looked
// for: a stream followed by more bytes than that which are no frame has ended (a file of a few
// frames and then hundreds of megabytes of junk would keep its decoder scanning for seconds).
// An ID3v2 tag between frames (files joined together, each with its tag) is skipped whole when
// it starts within that distance of the last frame; its bytes count toward the distance, or a
// run of empty tags would be walked ten bytes at a time to the end of a file of any size.
bool Mp3FrameScanner::Next(uint64_t &offset, Mp3Header &h)
{
    const uint64_t junkFrom = pos_;
    while (pos_ + 4 <= end_) {
        uint8_t b[10];
        if (!src_.ReadExact(pos_, b, 4))
            break;
        if (b[0] == 0xFF && ParseMp3Header(b, h) && Mp3SameStream(ref_, h) && pos_ + h.frameBytes <= end_) {
            uint64_t next = pos_ + h.frameBytes;
            Mp3Header nh;
            // The last frame is taken when it ends the file or a tag follows it.
            bool follows = next + 4 > end_ || HeaderAt(next, nh);
            if (!follows) {
                uint8_t t[3];
                follows = src_.ReadExact(next, t, 3) &&
                          (memcmp(t, "TAG", 3) == 0 || memcmp(t, "APE", 3) == 0 || memcmp(t, "LYR", 3) == 0 ||
                           memcmp(t, "ID3", 3) == 0);
            }
            if (follows) {
                offset = pos_;
                pos_ = next;
                return true;
            }
        }
        if (pos_ - junkFrom > kJunkSearchLimit) {
            pos_ = end_;
            return false;
        }
        uint32_t skip = 0;
        if (b[0] == 'I' && src_.ReadExact(pos_, b, sizeof b))
            skip = Id3v2TagSize(b, sizeof b);
        pos_ += skip > 0 ? skip : 1;
    }
    return false;
}
