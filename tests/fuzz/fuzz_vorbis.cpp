// Fuzz target: the whole Vorbis decoding path (header check, stb_vorbis from libstb-dev, decoding, rewind).
#include "OggCrcMutator.h"
#include "decode/OggPage.h"
#include "decode/VorbisDecoder.h"
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    if (!IsOggVorbis(src))
        return 0;
    Decoder *d = CreateVorbisDecoder(src);
    if (!d)
        return 0;
    float *out = (float *)malloc(sizeof(float) * d->Channels() * kDecodeChunkFrames);
    for (int i = 0; i < 64 && d->Read(out, kDecodeChunkFrames) > 0; i++) {
    }
    d->Rewind();
    d->Read(out, 256);
    free(out);
    delete d;
    return 0;
}
