// Any channel layout to stereo, by the speaker positions of the WAVE channel mask. Free of Win32.
#pragma once
#include <stdint.h>

class Downmix {
public:
    // mask 0 takes the usual layout for the channel count.
    void Setup(int channels, uint32_t mask);
    // frames of channels() interleaved samples in, stereo out.
    void Process(const float *in, int frames, float *out) const;

private:
    int channels_ = 2;
    float left_[32];
    float right_[32];
};
