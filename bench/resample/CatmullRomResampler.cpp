// Catmull-Rom interpolation between the two input frames around each output position,
// with the last three input frames carried over from one call to the next.
#include "CatmullRomResampler.h"
#include <string.h>

void CatmullRomResampler::Reset(int inRate, int outRate)
{
    step_ = (inRate > 0 && outRate > 0) ? (double)inRate / outRate : 1.0;
    pos_ = 2.0;  // the first output frame falls on the first input frame
    memset(hist_, 0, sizeof hist_);
}

int CatmullRomResampler::InputFor(int outFrames) const
{
    int n = (int)(outFrames * step_);
    return n < 1 ? 1 : n;
}

static inline float Cubic(float y0, float y1, float y2, float y3, float t)
{
    float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
    float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    float c = -0.5f * y0 + 0.5f * y2;
    return ((a * t + b) * t + c) * t + y1;
}

int CatmullRomResampler::Process(const float *in, int inFrames, float *out)
{
    if (step_ == 1.0) {
        memcpy(out, in, sizeof(float) * 2 * inFrames);
        return inFrames;
    }
    // Frame k of the joined sequence: k < 3 from the history, else in[k - 3].
    auto at = [&](int k, int ch) { return k < 3 ? hist_[2 * k + ch] : in[2 * (k - 3) + ch]; };
    const int total = 3 + inFrames;
    int n = 0;
    for (;;) {
        int i = (int)pos_ + 1;  // pos_ counts from frame 1, so frame i-1 always exists
        if (i + 2 >= total)
            break;
        float t = (float)(pos_ + 1 - i);
        for (int ch = 0; ch < 2; ch++)
            out[2 * n + ch] = Cubic(at(i - 1, ch), at(i, ch), at(i + 1, ch), at(i + 2, ch), t);
        n++;
        pos_ += step_;
    }
    float keep[6];
    for (int k = 0; k < 3; k++)
        for (int ch = 0; ch < 2; ch++)
            keep[2 * k + ch] = at(total - 3 + k, ch);
    memcpy(hist_, keep, sizeof keep);
    pos_ -= inFrames;
    return n;
}
