// RIFF WAVE chunks: fmt, data, LIST/INFO and an ID3v2 chunk.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) { ReadWav(c); });
}
