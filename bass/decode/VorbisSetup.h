// The Vorbis set-up header checked field by field in the order stb_vorbis reads it, before the
// decoder sees it. stb_vorbis computes its table sizes in 32-bit int from these fields and takes
// them from the arena it is given without an overflow check, so a crafted header could make it
// write outside the arena; here every size is worked out in 64-bit arithmetic, and a header
// whose tables (or the decoding they imply) would not fit the largest arena is refused. The
// result is the arena the decoder needs. Free of Win32.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The largest arena the decoder gets. Typical files need a few hundred KB.
const uint64_t kVorbisArenaLimit = 32u << 20;

struct VorbisStreamShape {
    int channels;
    int blocksize0;
    int blocksize1;
    uint64_t commentBytes;  // what the decoder keeps of the comment header
};

// setup/n: the whole set-up packet, starting "\x05vorbis". False when the decoder could not
// take it safely (or would refuse it anyway); else arenaBytes is the arena it needs.
bool CheckVorbisSetup(const uint8_t *setup, size_t n, const VorbisStreamShape &shape, uint64_t &arenaBytes);

// A block of n bytes as the decoder takes it from its arena (rounded up to 8).
static inline uint64_t VorbisArenaBlock(uint64_t n) { return (n + 7) & ~(uint64_t)7; }
