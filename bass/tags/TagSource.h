// Random-access input of the tag reader: a file or a block of memory. The reader asks only
// for the header parts of a file, so a source may keep a small cache of what it has read.
#pragma once
#include <stddef.h>
#include <stdint.h>

class TagSource {
public:
    virtual ~TagSource() {}
    virtual uint64_t Size() const = 0;
    // Copies up to len bytes from pos; returns the count copied (short at the end or on error).
    virtual size_t ReadAt(uint64_t pos, void *buf, size_t len) = 0;

    bool ReadExact(uint64_t pos, void *buf, size_t len) { return ReadAt(pos, buf, len) == len; }
};

// Bytes the caller keeps alive for as long as the source is used.
class TagMemorySource : public TagSource {
public:
    TagMemorySource(const void *data, size_t size) : data_(static_cast<const uint8_t *>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t pos, void *buf, size_t len) override;

private:
    const uint8_t *data_;
    size_t size_;
};

static inline uint16_t TagLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint16_t TagBe16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }
static inline uint32_t TagLe32(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint32_t TagBe32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
static inline uint64_t TagLe64(const uint8_t *p) { return TagLe32(p) | ((uint64_t)TagLe32(p + 4) << 32); }
static inline uint64_t TagBe64(const uint8_t *p) { return ((uint64_t)TagBe32(p) << 32) | TagBe32(p + 4); }
