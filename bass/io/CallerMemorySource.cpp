// Reads of the caller's memory, each under the source's own small lock so Revoke can wait for it.
#include "io/CallerMemorySource.h"

size_t CallerMemorySource::ReadAt(uint64_t pos, void *buf, size_t len)
{
    ScopedLock l(lock_);
    return revoked_ ? 0 : memory_.ReadAt(pos, buf, len);
}

void CallerMemorySource::Revoke()
{
    ScopedLock l(lock_);
    revoked_ = true;
}
