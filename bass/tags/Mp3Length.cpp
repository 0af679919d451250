// The length of an MPEG audio stream from its first frame: exact from a Xing or Info frame
// with a LAME header, where the library trims the encoder's delay and padding and its
// decoder's own 529 samples the same way; the frame count of a Xing or VBRI frame otherwise;
// and the byte count at the first frame's bit rate when there is neither.
#include "Mp3Header.h"
#include "TagReaders.h"
#include <string.h>

namespace {

const uint64_t kJunkSearch = 1u << 20;  // frames begin within this of the tags, or it is no MP3
const int kConfirmFrames = 3;
const int kDecoderDelay = 529;

// The first frame that the next ones confirm (or that ends the audio), as the library finds it.
bool FindFirstFrame(TagContext &c, uint64_t pos, uint64_t end, uint64_t &at, Mp3Header &f)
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
            if (win[i] != 0xFF || !ParseMp3Header(win + i, f))
                continue;
            uint64_t next = pos + i + (uint64_t)f.frameBytes;
            int confirmed = 1;
            while (confirmed < kConfirmFrames && next + 4 <= end) {
                uint8_t nh[4];
                Mp3Header g;
                if (!c.src->ReadExact(next, nh, 4) || !ParseMp3Header(nh, g) || !Mp3SameStream(f, g))
                    break;
                next += (uint64_t)g.frameBytes;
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
    Mp3Header f;
    if (audioStart >= audioEnd || !FindFirstFrame(c, audioStart, audioEnd, at, f))
        return;
    c.info->format = kTrackFormatMp3;
    uint8_t frame[2048];
    size_t n = c.src->ReadAt(at, frame, (size_t)f.frameBytes < sizeof frame ? (size_t)f.frameBytes : sizeof frame);
    Mp3InfoFrame info;
    ParseMp3InfoFrame(frame, n, f, info);
    const bool header = info.present;
    if (header && info.frames > 0) {
        uint64_t total = info.frames * (uint64_t)f.samplesPerFrame;
        if (info.encoderDelay >= 0) {
            // What the library plays: the delay and its decoder's own samples cut at the start,
            // the padding beyond those at the end.
            uint64_t skip = (uint64_t)info.encoderDelay + kDecoderDelay;
            uint64_t pad = info.encoderPadding > kDecoderDelay ? (uint64_t)(info.encoderPadding - kDecoderDelay) : 0;
            uint64_t played = total > skip + pad ? total - skip - pad : (total > skip ? total - skip : 0);
            SetLength(c, played, (uint32_t)f.sampleRate, true);
        } else {
            SetLength(c, total, (uint32_t)f.sampleRate, false);
        }
        return;
    }
    uint64_t from = header ? at + (uint64_t)f.frameBytes : at;
    if (audioEnd <= from)
        return;
    // Bytes * 8 / (kbit/s) is milliseconds.
    uint64_t audio = audioEnd - from;
    if (audio < (1ull << 56))
        SetLengthMs(c, audio * 8 / (uint64_t)f.bitrate);
}
