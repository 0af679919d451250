// Byte-order reads of the tag reader's parsers: little-endian for RIFF, ASF and Vorbis
// comments, big-endian for MP4 and ID3.
#pragma once
#include <stdint.h>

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
