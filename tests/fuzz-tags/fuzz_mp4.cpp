// MP4 atoms: moov, trak, mdhd, elst, udta/meta/ilst items.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) { ReadMp4(c); });
}
