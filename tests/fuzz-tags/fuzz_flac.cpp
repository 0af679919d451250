// FLAC metadata blocks: STREAMINFO and VORBIS_COMMENT.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) { ReadFlac(c, 0); });
}
