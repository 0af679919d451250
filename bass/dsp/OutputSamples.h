// The mixer's float stereo turned into what the device takes: float at the device's channel
// count (stereo on the front pair, silence on the rest), or 16-bit stereo rounded with TPDF
// dither. Free of Win32, so it builds natively too.
#pragma once
#include <stdint.h>

// frames of interleaved stereo into frames of channels floats: left and right on the first two
// (the front pair), their mean on a single channel, silence on every other.
void StereoToFloat(const float *stereo, int frames, float *out, int channels);

// Interleaved stereo to 16 bits. A sample that is a 16-bit value already (a 16-bit source at
// full volume, silence) passes as it is; any other is rounded to the nearest step after adding
// triangular dither of one step either way, so the error is noise of a flat spectrum
// (0.5 step RMS) instead of distortion that follows the signal. seed is the noise generator's
// state, kept from call to call (never 0).
void StereoTo16(const float *stereo, int frames, int16_t *out, uint32_t *seed);
