// Ogg Vorbis and Opus: pages, comment headers across pages, the last granule position.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) { ReadOgg(c); });
}
