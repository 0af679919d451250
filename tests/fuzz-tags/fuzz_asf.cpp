// ASF header objects: File Properties, Content Description, Extended Content Description.
#include "FuzzTags.h"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzOne(data, size, [](TagContext &c) { ReadAsf(c); });
}
