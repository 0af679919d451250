// Fuzz target: Ogg page validation and the Vorbis identification check.
#include "OggPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    IsOggVorbis(src);
    CountOggPages(data, size);
    VorbisHeadersSane(data, size);
    return 0;
}
