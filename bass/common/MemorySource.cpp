// The memory source: bounds are checked before any copy.
#include "ByteSource.h"
#include <string.h>

size_t MemorySource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    if (pos >= size_)
        return 0;
    size_t avail = size_ - (size_t)pos;
    if (len > avail)
        len = avail;
    memcpy(buf, data_ + pos, len);
    return len;
}
