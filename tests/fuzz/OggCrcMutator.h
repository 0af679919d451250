// libFuzzer mutator for Ogg input: after each mutation the checksum of every whole page is made
// valid again (for seven mutations in eight), so mutated pages pass the page check and the
// mutations reach the header and packet decoders behind it. KIV_FUZZ_RAW_CRC=1 turns it off.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

static uint32_t FuzzOggCrc(const uint8_t *p, size_t n)
{
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; k++)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++)
        crc = (crc << 8) ^ table[((crc >> 24) ^ ((i >= 22 && i < 26) ? 0 : p[i])) & 0xFF];
    return crc;
}

// Rewrites the checksum of each whole page found at a capture pattern.
static void RepairOggCrcs(uint8_t *data, size_t size)
{
    size_t pos = 0;
    while (size - pos >= 27 && pos < size) {
        if (memcmp(data + pos, "OggS", 4) != 0) {
            pos++;
            continue;
        }
        size_t segments = data[pos + 26];
        size_t len = 27 + segments;
        if (size - pos < len) {
            pos++;
            continue;
        }
        for (size_t i = 0; i < segments; i++)
            len += data[pos + 27 + i];
        if (size - pos < len) {
            pos++;
            continue;
        }
        uint32_t crc = FuzzOggCrc(data + pos, len);
        for (int i = 0; i < 4; i++)
            data[pos + 22 + i] = (uint8_t)(crc >> (8 * i));
        pos += len;
    }
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    static const bool raw = getenv("KIV_FUZZ_RAW_CRC") && atoi(getenv("KIV_FUZZ_RAW_CRC"));
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (!raw && seed % 8 != 0)
        RepairOggCrcs(data, size);
    return size;
}
