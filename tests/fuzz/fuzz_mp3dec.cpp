// Fuzz target: the MPEG decoder over whatever the probe accepts (junk between frames, free-format
// and mismatched frames, lying Xing/Info/LAME/VBRI tables): the frame scanner feeding the codec
// (FakeAcm.cpp), the start and end trimming, the drain, and a rewind.
#include "decode/Mp3Decoder.h"
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    Mp3StreamInfo info;
    if (!ProbeMp3(src, info))
        return 0;
    Decoder *d = CreateMp3Decoder(src, info);
    if (!d)
        return 0;
    float *out = (float *)malloc(sizeof(float) * d->Channels() * kDecodeChunkFrames);
    int sizes[3] = {kDecodeChunkFrames, 1, 1000};
    for (int i = 0; i < 256; i++) {
        int n = d->Read(out, sizes[i % 3]);
        if (n < 0 || n > sizes[i % 3])
            __builtin_trap();
        if (n == 0)
            break;
    }
    if (d->Rewind())
        d->Read(out, 333);
    free(out);
    delete d;
    return 0;
}
