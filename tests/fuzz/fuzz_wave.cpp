// Fuzz target: the RIFF WAVE parser and the PCM decoder over whatever it accepts.
#include "decode/RiffWave.h"
#include "decode/WaveDecoder.h"
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    WaveInfo info;
    if (!ParseRiffWave(src, info))
        return 0;
    Decoder *d = CreateWaveDecoder(src, info);
    if (!d)
        return 0;
    float *out = (float *)malloc(sizeof(float) * info.channels * kDecodeChunkFrames);
    for (int i = 0; i < 64 && d->Read(out, kDecodeChunkFrames) > 0; i++) {
    }
    free(out);
    delete d;
    return 0;
}
