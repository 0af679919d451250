// The last step of the mix: float stereo into the device's samples (OutputSamples.h).
#include "dsp/OutputSamples.h"
#include <math.h>

// Rewrites interleaved stereo floats for the device, either spread over its channel count or
// quantised to 16 bits. The two conversions are independent, and only the 16-bit one carries
// state: a generator word owned by the caller, which each dithered sample advances twice.
void StereoToFloat(const float *stereo, int frames, float *out, int channels)
{
    if (channels == 2) {
        for (int i = 0; i < 2 * frames; i++)
            out[i] = stereo[i];
        return;
    }
    for (int f = 0; f < frames; f++) {
        float *o = out + (long)f * channels;
        if (channels == 1) {
            o[0] = (stereo[2 * f] + stereo[2 * f + 1]) * 0.5f;
            continue;
        }
        o[0] = stereo[2 * f];
        o[1] = stereo[2 * f + 1];
        for (int c = 2; c < channels; c++)
            o[c] = 0.0f;
    }
}

// Uniform in [-0.5, 0.5) from a 32-bit xorshift.
static inline float Uniform(uint32_t *state)
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return (float)(x >> 8) * (1.0f / 16777216.0f) - 0.5f;
}

void StereoTo16(const float *stereo, int frames, int16_t *out, uint32_t *seed)
{
    // Xorshift maps zero to zero, so every draw would be -0.5 and the dither a constant offset.
    if (*seed == 0)
        *seed = 0x9E3779B9u;
    for (int i = 0; i < 2 * frames; i++) {
        float v = stereo[i] * 32768.0f;
        float r = floorf(v);
        if (r != v) {
            float d = Uniform(seed) + Uniform(seed);
            // With d in [-1, 1), v = 0.25 can land on -1, 0 or 1.
            r = floorf(v + d + 0.5f);
        }
        out[i] = r >= 32767.0f ? 32767 : r <= -32768.0f ? -32768 : (int16_t)r;
    }
}
