// A block of the caller's memory as a source. The caller may free the block as soon as the stream
// is freed, while the stream's decoder thread may be reading it: Revoke waits for a read in
// progress (one copy, microseconds) and makes every later read come back empty.
#pragma once
#include "io/ByteSource.h"
#include "io/Lock.h"

class CallerMemorySource : public ByteSource {
public:
    CallerMemorySource(const void *data, size_t size) : memory_(data, size) {}
    uint64_t Size() const override { return memory_.Size(); }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;
    void Revoke();

private:
    CriticalSection lock_;
    MemorySource memory_;
    bool revoked_ = false;
};
