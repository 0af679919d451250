// WAV sample formats to float: 8-bit is unsigned, wider PCM signed little-endian.
#include "dsp/PcmConvert.h"
#include <string.h>

// Turns packed little-endian samples into floats, with one loop per sample width. Tag 3 selects
// the float path, where any width but 32 is read as 64-bit; other tags are taken as integers,
// where any width but 8, 16 or 24 is read as 32-bit.
void PcmToFloat(const uint8_t *src, float *dst, size_t count, int formatTag, int bits)
{
    if (formatTag == 3) {
        if (bits == 32) {
            for (size_t i = 0; i < count; i++) {
                float f;
                // Copied bytewise because src need not be aligned for a float.
                memcpy(&f, src + i * 4, 4);
                dst[i] = (f == f) ? f : 0.0f;  // a NaN in the file must not poison the mix
            }
        } else {
            for (size_t i = 0; i < count; i++) {
                double d;
                memcpy(&d, src + i * 8, 8);
                dst[i] = (d == d) ? (float)d : 0.0f;
            }
        }
        return;
    }
    switch (bits) {
    case 8:
        for (size_t i = 0; i < count; i++)
            dst[i] = (src[i] - 128) * (1.0f / 128.0f);
        break;
    case 16:
        // The cast restores the sign: bytes 00 80 combine to 32768, become -32768 and give -1.0.
        for (size_t i = 0; i < count; i++)
            dst[i] = (int16_t)(src[2 * i] | (src[2 * i + 1] << 8)) * (1.0f / 32768.0f);
        break;
    case 24:
        for (size_t i = 0; i < count; i++) {
            const uint8_t *p = src + 3 * i;
            // Loading the bytes at the top lets the shift down extend the sign: FF FF FF becomes
            // 0xFFFFFF00, then -1.
            int32_t v = (int32_t)(((uint32_t)p[0] << 8) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 24)) >> 8;
            dst[i] = v * (1.0f / 8388608.0f);
        }
        break;
    default:
        for (size_t i = 0; i < count; i++) {
            const uint8_t *p = src + 4 * i;
            int32_t v = (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
            // Double holds all 32 bits, so rounding happens once, in the cast; 0x7FFFFFFF comes
            // out as 1.0.
            dst[i] = (float)(v * (1.0 / 2147483648.0));
        }
        break;
    }
}
