// Fuzz target: Ogg page validation and the Vorbis identification check.
#include "OggPage.h"
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemorySource src(data, size);
    IsOggVorbis(src);
    CountOggPages(data, size);
    VorbisHeaderInfo info;
    if (CheckVorbisHeaders(data, size, info)) {
        uint8_t *copy = (uint8_t *)malloc(size);
        memcpy(copy, data, size);
        KeepVorbisStreamPages(copy, size, info);
        free(copy);
    }
    return 0;
}
