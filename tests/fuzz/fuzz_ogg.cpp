// Fuzz target: Ogg pages, the Vorbis header check (the whole set-up header) and the page filter.
#include "OggCrcMutator.h"
#include "decode/OggPage.h"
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
