// The length of an MPEG audio stream from its first frame: exact from a Xing or Info frame
// with a LAME header, where the library trims the encoder's delay and padding and its
// decoder's own 529 samples the same way; the frame count of a Xing or VBRI frame otherwise;
// and the byte count at the first frame's bit rate when there is neither.
#include "TagReaders.h"
#include <string.h>

namespace {

const uint64_t kJunkSearch = 1u << 20;  // frames begin within this of the tags, or it is no MP3
const int kConfirmFrames = 3;
const int kDecoderDelay = 529;

struct FrameHeader {
    int version;  // 1, 2 or 25 (2.5)
    int layer;
    int bitrate;  // kbit/s
    int rate;
    int channels;
    int crc;
    int samples;
    uint32_t bytes;
};

bool ParseHeader(const uint8_t h[4], FrameHeader &f)
{
    static const short kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const int kRates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
    int rateIndex = (h[2] >> 2) & 3, bitrateIndex = h[2] >> 4;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15 ||
        (h[3] & 3) == 2)
        return false;
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    f.layer = 4 - layerBits;
    f.crc = (h[1] & 1) ? 0 : 1;
    f.bitrate = kBitrates[f.version == 1 ? 0 : 1][f.layer - 1][bitrateIndex];
    f.rate = kRates[rateIndex] >> (f.version == 1 ? 0 : f.version == 2 ? 1 : 2);
    f.channels = (h[3] >> 6) == 3 ? 1 : 2;
    int padding = (h[2] >> 1) & 1;
    if (f.layer == 1) {
        f.samples = 384;
        f.bytes = (12000 * f.bitrate / f.rate + padding) * 4;
    } else {
        f.samples = (f.layer == 3 && f.version != 1) ? 576 : 1152;
        f.bytes = f.samples / 8 * 1000 * f.bitrate / f.rate + padding;
    }
    return f.bytes > 4;
}

bool SameStream(const FrameHeader &a, const FrameHeader &b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate && a.channels == b.channels;
}

// The first frame that the next ones confirm (or that ends the audio), as the library finds it.
bool FindFirstFrame(TagContext &c, uint64_t pos, uint64_t end, uint64_t &at, FrameHeader &f)
{
    uint64_t limit = pos + kJunkSearch;
    uint8_t win[4096];
    while (pos < end && pos < limit) {
        size_t want = end - pos < sizeof win ? (size_t)(end - pos) : sizeof win;
        size_t got = c.src->ReadAt(pos, win, want);
        if (got < 4)
            return false;
        size_t i = 0;
        for (; i + 4 <= got; i++) {
            if (win[i] != 0xFF || !ParseHeader(win + i, f))
                continue;
            uint64_t next = pos + i + f.bytes;
            int confirmed = 1;
            while (confirmed < kConfirmFrames && next + 4 <= end) {
                uint8_t nh[4];
                FrameHeader g;
                if (!c.src->ReadExact(next, nh, 4) || !ParseHeader(nh, g) || !SameStream(f, g))
                    break;
                next += g.bytes;
                confirmed++;
            }
            if (confirmed < kConfirmFrames && next != end)
                continue;
            at = pos + i;
            return true;
        }
        pos += i;
    }
    return false;
}

}  // namespace

void ReadMp3Length(TagContext &c, uint64_t audioStart, uint64_t audioEnd)
{
    uint64_t at;
    FrameHeader f;
    if (audioStart >= audioEnd || !FindFirstFrame(c, audioStart, audioEnd, at, f))
        return;
    c.info->format = kTrackFormatMp3;
    uint8_t frame[2048];
    size_t n = c.src->ReadAt(at, frame, f.bytes < sizeof frame ? f.bytes : sizeof frame);
    uint64_t frames = 0;
    int delay = -1, padding = -1;
    bool header = false;
    size_t side = f.version == 1 ? (f.channels == 2 ? 32 : 17) : (f.channels == 2 ? 17 : 9);
    size_t x = 4 + side + (f.crc ? 2 : 0);
    if (f.layer == 3 && x + 8 <= n && (memcmp(frame + x, "Xing", 4) == 0 || memcmp(frame + x, "Info", 4) == 0)) {
        header = true;
        uint32_t flags = TagBe32(frame + x + 4);
        size_t q = x + 8;
        if (flags & 1) {
            if (q + 4 <= n)
                frames = TagBe32(frame + q);
            q += 4;
        }
        if (flags & 2)
            q += 4;
        if (flags & 4)
            q += 100;
        if (flags & 8)
            q += 4;
        // LAME's header: a 9-byte encoder name, then delay and padding (12 bits each) 21 bytes in.
        if (q + 24 <= n && (memcmp(frame + q, "LAME", 4) == 0 || memcmp(frame + q, "Lavc", 4) == 0 ||
                            memcmp(frame + q, "Lavf", 4) == 0)) {
            const uint8_t *d = frame + q + 21;
            delay = (d[0] << 4) | (d[1] >> 4);
            padding = ((d[1] & 0x0F) << 8) | d[2];
        }
    } else if (f.layer == 3 && 36 + 18 <= n && memcmp(frame + 36, "VBRI", 4) == 0) {
        header = true;
        frames = TagBe32(frame + 36 + 14);
    }
    if (header && frames > 0) {
        uint64_t total = frames * (uint64_t)f.samples;
        if (delay >= 0) {
            // What the library plays: the delay and its decoder's own samples cut at the start,
            // the padding beyond those at the end.
            uint64_t skip = (uint64_t)delay + kDecoderDelay;
            uint64_t pad = padding > kDecoderDelay ? (uint64_t)(padding - kDecoderDelay) : 0;
            uint64_t played = total > skip + pad ? total - skip - pad : (total > skip ? total - skip : 0);
            SetLength(c, played, (uint32_t)f.rate, true);
        } else {
            SetLength(c, total, (uint32_t)f.rate, false);
        }
        return;
    }
    uint64_t from = header ? at + f.bytes : at;
    if (audioEnd <= from)
        return;
    // Bytes * 8 / (kbit/s) is milliseconds.
    uint64_t audio = audioEnd - from;
    if (audio < (1ull << 56))
        SetLengthMs(c, audio * 8 / (uint64_t)f.bitrate);
}
