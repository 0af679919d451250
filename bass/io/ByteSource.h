// The byte sources of the parsers and decoders: the interface and the memory source (in
// common/, which the tag reader shares), a window of another source, and the byte-order reads.
// Free of Win32 so the container parsers build and fuzz on any system.
#pragma once
#include "common/ByteSource.h"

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
