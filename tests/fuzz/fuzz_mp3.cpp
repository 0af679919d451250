// Fuzz target: MPEG audio probing (ID3v2, junk, Xing/LAME/VBRI) and the frame scanner's walk.
#include "decode/Mp3Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    Mp3StreamInfo info;
    if (!ProbeMp3(src, info))
        return 0;
    Mp3FrameScanner scan(src, info.first, info.audioStart);
    uint64_t at, last = 0;
    Mp3Header h;
    while (scan.Next(at, h)) {
        if (at < last || at + h.frameBytes > size)
            __builtin_trap();  // frames must move forward and lie inside the input
        last = at + 1;
        Mp3InfoFrame inf;
        ParseMp3InfoFrame(data + at, h.frameBytes, h, inf);
    }
    return 0;
}
