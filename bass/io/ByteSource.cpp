// The range source: bounds are checked before any read.
#include "io/ByteSource.h"
#include <string.h>

// Clamps a window to the inner source by subtraction, which cannot wrap, then shifts each read by
// offset_; offset 90 and length 50 over 100 bytes leave 10.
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
