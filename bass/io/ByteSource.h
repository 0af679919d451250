// Random-access byte input for the parsers and decoders: a file range or a block of memory.
// Free of Win32 so the container parsers build and fuzz on any system.
#pragma once
#include <stddef.h>
#include <stdint.h>

class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual uint64_t Size() const = 0;
    // Copies up to len bytes from pos; returns the count copied (short at the end or on error).
    virtual size_t ReadAt(uint64_t pos, void *buf, size_t len) = 0;

    bool ReadExact(uint64_t pos, void *buf, size_t len) { return ReadAt(pos, buf, len) == len; }
};

// Bytes the caller keeps alive for as long as the source is used.
class MemorySource : public ByteSource {
public:
    MemorySource(const void *data, size_t size) : data_(static_cast<const uint8_t *>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;
    const uint8_t *Data() const { return data_; }

private:
    const uint8_t *data_;
    size_t size_;
};

// A window [offset, offset + length) of another source, clamped to its end.
class RangeSource : public ByteSource {
public:
    RangeSource(ByteSource &inner, uint64_t offset, uint64_t length);
    uint64_t Size() const override { return length_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;

private:
    ByteSource &inner_;
    uint64_t offset_;
    uint64_t length_;
};

static inline uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t Le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
static inline uint32_t Be32(const uint8_t *p) { return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
