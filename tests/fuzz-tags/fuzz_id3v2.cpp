// ID3v2 tags (2.2 to 2.4, unsynchronisation, extended headers, frame flags) at the start.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) { ReadId3v2(c, 0, c.size); });
}
