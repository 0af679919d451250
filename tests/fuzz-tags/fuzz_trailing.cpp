// The end of an MP3: ID3v1, Lyrics3v2 and APEv2, then the first frame's length headers.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) {
        uint64_t end = c.size;
        ReadTrailingTags(c, 0, end);
        ReadMp3Length(c, 0, end);
    });
}
