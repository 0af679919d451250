// Sample conversion of WAV data to 32-bit float. Free of Win32.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Converts count samples of the given kind (1 PCM, 3 float) and container bits to float in [-1, 1].
void PcmToFloat(const uint8_t *src, float *dst, size_t count, int formatTag, int bits);
