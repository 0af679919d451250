// The memory source: what the fuzz targets and the tests read from.
#include "TagSource.h"
#include <string.h>

size_t TagMemorySource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    if (pos >= size_)
        return 0;
    size_t avail = size_ - (size_t)pos;
    size_t n = len < avail ? len : avail;
    memcpy(buf, data_ + pos, n);
    return n;
}
