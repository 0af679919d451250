// Stereo downmix: left speakers to the left, right ones to the right, centre ones to both at
// -3 dB, the LFE dropped; both sides are scaled so that a full-scale signal everywhere cannot clip.
#include "dsp/Downmix.h"

static uint32_t DefaultMask(int channels)
{
    static const uint32_t masks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    return channels <= 8 ? masks[channels] : 0;
}

void Downmix::Setup(int channels, uint32_t mask)
{
    channels_ = channels < 1 ? 1 : channels > 32 ? 32 : channels;
    if (mask == 0)
        mask = DefaultMask(channels_);
    const uint32_t leftBits = 0x1 | 0x10 | 0x40 | 0x200 | 0x1000 | 0x8000;
    const uint32_t rightBits = 0x2 | 0x20 | 0x80 | 0x400 | 0x4000 | 0x20000;
    const uint32_t lfe = 0x8;
    float sumL = 0, sumR = 0;
    uint32_t bits = mask;
    for (int c = 0; c < channels_; c++) {
        // Channels take the mask's set bits in order; channels beyond the mask alternate sides.
        uint32_t bit = bits & (0u - bits);
        bits &= ~bit;
        float l, r;
        if (channels_ == 1) {
            l = r = 1.0f;
        } else if (bit == 0) {
            l = (c & 1) ? 0.0f : 1.0f;
            r = 1.0f - l;
        } else if (bit & leftBits) {
            l = 1.0f, r = 0.0f;
        } else if (bit & rightBits) {
            l = 0.0f, r = 1.0f;
        } else if (bit == lfe) {
            l = r = 0.0f;
        } else {
            l = r = 0.7071f;
        }
        left_[c] = l;
        right_[c] = r;
        sumL += l;
        sumR += r;
    }
    float norm = sumL > sumR ? sumL : sumR;
    if (norm > 1.0f)
        for (int c = 0; c < channels_; c++) {
            left_[c] /= norm;
            right_[c] /= norm;
        }
}

void Downmix::Process(const float *in, int frames, float *out) const
{
    if (channels_ == 2) {
        for (int i = 0; i < 2 * frames; i++)
            out[i] = in[i];
        return;
    }
    for (int f = 0; f < frames; f++) {
        const float *s = in + f * channels_;
        float l = 0, r = 0;
        for (int c = 0; c < channels_; c++) {
            l += s[c] * left_[c];
            r += s[c] * right_[c];
        }
        out[2 * f] = l;
        out[2 * f + 1] = r;
    }
}
