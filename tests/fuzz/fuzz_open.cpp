// Fuzz target: the library's whole open path for a file's content, as BASS_StreamCreateFile takes
// it (decoder choice by content, WAV, MPEG in or out of RIFF, Ogg Vorbis), then decoding, a
// rewind and decoding again, the length, and seeks (to a frame the content picks, past a
// length, and back to the start) with a read after each; and the background work to its end. Media Foundation is left out (FakeAcm.cpp says no).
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
    bool exact;
    int64_t length = d->Length(&exact);
    uint64_t pick = size >= 4 ? (uint64_t)(data[size - 1] | data[size - 2] << 8 | data[size - 3] << 16) : 1;
    if (d->Seek(pick))
        d->Read(out, 333);
    if (length >= 0 && d->Seek((uint64_t)length + 1))
        d->Read(out, 10);
    if (d->Seek(0))
        d->Read(out, 10);
    for (int i = 0; i < 100000 && d->Background(); i++) {
    }
    free(out);
    delete d;
    return 0;
}
