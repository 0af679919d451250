// Fuzz target: the library's whole open path for a file's content, as BASS_StreamCreateFile takes
// it (decoder choice by content, WAV, MPEG in or out of RIFF, Ogg Vorbis), then decoding, a
// rewind and decoding again. Media Foundation is left out (FakeAcm.cpp says no).
#include "OggCrcMutator.h"
#include "decode/OpenDecoder.h"
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    Decoder *d = OpenDecoder(src, nullptr);
    if (!d)
        return 0;
    if (d->Channels() < 1 || d->Channels() > 32 || d->SampleRate() < 1)
        __builtin_trap();
    float *out = (float *)malloc(sizeof(float) * d->Channels() * kDecodeChunkFrames);
    for (int i = 0; i < 64 && d->Read(out, kDecodeChunkFrames) > 0; i++) {
    }
    if (d->Rewind())
        d->Read(out, 777);
    free(out);
    delete d;
    return 0;
}
