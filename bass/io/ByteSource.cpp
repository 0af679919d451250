// Memory and range sources: bounds are checked before any copy.
#include "io/ByteSource.h"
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

RangeSource::RangeSource(ByteSource &inner, uint64_t offset, uint64_t length) : inner_(inner), offset_(offset)
{
    uint64_t size = inner.Size();
    if (offset > size)
        offset_ = size;
    uint64_t avail = size - offset_;
    length_ = length < avail ? length : avail;
}

size_t RangeSource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    if (pos >= length_)
        return 0;
    if (len > length_ - pos)
        len = (size_t)(length_ - pos);
    return inner_.ReadAt(offset_ + pos, buf, len);
}
