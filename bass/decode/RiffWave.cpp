// RIFF WAVE chunk walk. Chunk sizes in the wild lie (0 or 0xFFFFFFFF for streamed
// recordings, or past the end of a truncated file), so the data chunk is clamped to the file.
#include "decode/RiffWave.h"
#include <string.h>

// Walks the chunks of a WAVE file until it has both a format and a data range, and leaves them in
// a WaveInfo. ParseRiffWave drives the walk and hands the first fmt chunk to ParseFmt; for PCM and
// float it then asks WaveIsPlainPcm before trimming the data to whole blocks. Other format tags
// pass with their data length untrimmed, so a caller has to look at formatTag.
static const uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                           0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

static bool ParseFmt(const uint8_t *p, uint32_t size, WaveInfo &info)
{
    if (size < 16)
        return false;
    info.formatTag = Le16(p);
    info.channels = Le16(p + 2);
    info.sampleRate = Le32(p + 4);
    info.blockAlign = Le16(p + 12);
    info.bitsPerSample = Le16(p + 14);
    info.validBits = info.bitsPerSample;
    info.channelMask = 0;
    // The real tag sits in the chunk's extension and replaces 0xFFFE, so later checks see only the
    // inner format.
    if (info.formatTag == 0xFFFE) {
        if (size < 40)
            return false;
        uint16_t valid = Le16(p + 18);
        info.channelMask = Le32(p + 20);
        if (memcmp(p + 26, kSubformatTail, sizeof kSubformatTail) != 0)
            return false;
        info.formatTag = Le16(p + 24);
        // With 32-bit samples, a valid count of 24 is taken, while 0 or 40 leaves 32.
        if (valid != 0 && valid <= info.bitsPerSample)
            info.validBits = valid;
    }
    if (info.channels == 0 || info.channels > 32)
        return false;
    if (info.sampleRate < 1000 || info.sampleRate > 768000)
        return false;
    return info.blockAlign != 0;
}

bool WaveIsPlainPcm(const WaveInfo &info)
{
    if (info.formatTag == WAVE_KIND_PCM) {
        if (info.bitsPerSample != 8 && info.bitsPerSample != 16 && info.bitsPerSample != 24 &&
            info.bitsPerSample != 32)
            return false;
    } else if (info.formatTag == WAVE_KIND_FLOAT) {
        if (info.bitsPerSample != 32 && info.bitsPerSample != 64)
            return false;
    } else {
        return false;
    }
    // Samples must be packed without padding: stereo 24-bit needs a blockAlign of 6, and 8 is
    // refused.
    return info.blockAlign == info.channels * (info.bitsPerSample / 8);
}

bool ParseRiffWave(ByteSource &src, WaveInfo &info)
{
    memset(&info, 0, sizeof info);
    uint8_t head[12];
    if (!src.ReadExact(0, head, sizeof head) || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    const uint64_t fileSize = src.Size();
    bool haveFmt = false, haveData = false;
    uint64_t pos = 12;
    while (pos + 8 <= fileSize && !(haveFmt && haveData)) {
        uint8_t ch[8];
        if (!src.ReadExact(pos, ch, 8))
            break;
        uint32_t size = Le32(ch + 4);
        uint64_t body = pos + 8;
        if (memcmp(ch, "fmt ", 4) == 0 && !haveFmt) {
            uint8_t fmt[40];
            uint32_t want = size < sizeof fmt ? size : (uint32_t)sizeof fmt;
            if (!src.ReadExact(body, fmt, want) || !ParseFmt(fmt, want, info))
                return false;
            haveFmt = true;
        } else if (memcmp(ch, "data", 4) == 0 && !haveData) {
            // Cannot wrap, because the loop condition keeps body within fileSize.
            uint64_t avail = fileSize - body;
            info.dataOffset = body;
            info.dataLength = (size == 0 || size > avail) ? avail : size;
            haveData = true;
            if (info.dataLength == avail)
                break;  // nothing can follow a data chunk that runs to the end
        }
        // Chunks start on even offsets: a size of 5 with body at 20 moves on to 26. The 64-bit sum
        // keeps a huge size from wrapping back.
        pos = body + size + (size & 1);
    }
    if (!haveFmt || !haveData)
        return false;
    if (info.formatTag == WAVE_KIND_PCM || info.formatTag == WAVE_KIND_FLOAT) {
        if (!WaveIsPlainPcm(info))
            return false;
        // 1003 bytes at blockAlign 4 become 1000. ParseFmt has already refused a zero blockAlign.
        info.dataLength -= info.dataLength % info.blockAlign;
    }
    return true;
}
