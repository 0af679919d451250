// Polyphase windowed-sinc rate conversion. Output frame m falls at input time m * down / up
// (the reduced ratio of the rates), so its position is an input frame and a phase counted in
// whole numbers: no drift, however long the stream. Each output frame is one dot product of
// taps_ input frames with the table row of its phase. Where the ratio needs more phases than
// a table of kTablePhases rows (odd rates), the coefficients come from linear interpolation
// between the two rows around the exact phase.
#include "dsp/Resampler.h"
#include <math.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define RESAMPLER_SSE 1
#endif

static const double kPi = 3.14159265358979323846;
// Stopband attenuation of the Kaiser design, in dB: 100 leaves a measured margin above 90
// and passband ripple of about 1e-5 (0.0001 dB).
static const double kAttenuationDb = 100.0;
// The passband reaches this fraction of the lower rate (20 kHz at 44.1 kHz); the stopband
// starts at the lower rate's Nyquist frequency, so nothing folds back or images.
static const double kPassFraction = 0.4535;
// Rows of an interpolated table: the error of interpolating between them stays near -120 dB.
static const int kTablePhases = 256;
// Input frames taken into the history at a time.
static const int kBlockFrames = 1024;
// A bound for absurd ratios (a 1 MHz file): beyond it the transition band widens instead.
static const int kMaxTaps = 4096;

static double BesselI0(double x)
{
    double sum = 1.0, term = 1.0, q = x * x / 4.0;
    for (int k = 1; k < 200; k++) {
        term *= q / ((double)k * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

static int Gcd(int a, int b)
{
    while (b) {
        int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

Resampler::~Resampler()
{
    Release();
}

void Resampler::Release()
{
    free(block_);
    block_ = nullptr;
    table_ = deltas_ = nullptr;
    hist_[0] = hist_[1] = nullptr;
    taps_ = 0;
}

bool Resampler::Setup(int inRate, int outRate)
{
    Release();
    up_ = down_ = 1;
    stepWhole_ = 1;
    stepPart_ = 0;
    startLead_ = 0;
    if (inRate <= 0 || outRate <= 0 || inRate == outRate)
        return true;
    int g = Gcd(inRate, outRate);
    up_ = outRate / g;
    down_ = inRate / g;
    stepWhole_ = down_ / up_;
    stepPart_ = down_ % up_;

    // The filter runs at the input rate: cutoff and transition band in cycles per input frame.
    double low = inRate < outRate ? inRate : outRate;
    double pass = kPassFraction * low / inRate, stop = 0.5 * low / inRate;
    double minWidth = (kAttenuationDb - 7.95) / (14.36 * (kMaxTaps - 8));
    if (stop - pass < minWidth)
        pass = stop - minWidth;
    double cutoff = 0.5 * (pass + stop);
    int taps = (int)ceil((kAttenuationDb - 7.95) / (14.36 * (stop - pass))) + 1;
    taps = (taps + 7) & ~7;
    double beta = 0.1102 * (kAttenuationDb - 8.7);

    interpolate_ = up_ > 2 * kTablePhases + 2;
    phases_ = interpolate_ ? kTablePhases : up_;
    int rows = interpolate_ ? 2 * kTablePhases + 1 : up_;
    capacity_ = 2 * taps + kBlockFrames;  // room for the flush's extension after a compaction
    size_t floats = (size_t)rows * taps + 2 * (size_t)capacity_;
    block_ = malloc(sizeof(float) * floats + 16);
    if (!block_)
        return false;
    taps_ = taps;
    table_ = (float *)(((uintptr_t)block_ + 15) & ~(uintptr_t)15);
    deltas_ = interpolate_ ? table_ + (size_t)(kTablePhases + 1) * taps : nullptr;
    hist_[0] = table_ + (size_t)rows * taps;
    hist_[1] = hist_[0] + capacity_;

    // Row p is the kernel at offsets p / phases_ + half - 1 - j from input frame j of the
    // window: a sinc scaled to unit gain at DC, under a Kaiser window of the filter's length.
    const int half = taps / 2;
    const double i0Beta = BesselI0(beta);
    int tableRows = interpolate_ ? kTablePhases + 1 : up_;
    for (int p = 0; p < tableRows; p++) {
        float *row = table_ + (size_t)p * taps;
        for (int j = 0; j < taps; j++) {
            double u = (double)p / phases_ + half - 1 - j;
            double r = u / half;
            double w = r * r < 1.0 ? BesselI0(beta * sqrt(1.0 - r * r)) / i0Beta : (r * r == 1.0 ? 1.0 / i0Beta : 0.0);
            double x = 2.0 * cutoff * u;
            double sinc = fabs(x) < 1e-12 ? 1.0 : sin(kPi * x) / (kPi * x);
            row[j] = (float)(2.0 * cutoff * sinc * w);
        }
    }
    if (interpolate_)
        for (size_t k = 0; k < (size_t)kTablePhases * taps; k++)
            deltas_[k] = table_[k + taps] - table_[k];
    Reset();
    return true;
}

void Resampler::Reset()
{
    if (!taps_)
        return;
    // The first output frame needs half - 1 frames before the first: Prime makes them once
    // the input has come that the output needs anyway.
    const int half = taps_ / 2;
    fill_ = half - 1;
    at_ = half - 1 + startLead_ / up_;
    phase_ = startLead_ % up_;
    end_ = -1;
    primed_ = false;
}

void Resampler::SetStartLead(int lead)
{
    startLead_ = lead > 0 && lead < down_ ? lead : 0;
    Reset();
}

int Resampler::EndLead() const
{
    if (end_ < 0)
        return startLead_;
    return (at_ - end_) * up_ + phase_;
}

// Where the stream begins and ends, the filter reaches past it. Silence there would dip the
// output towards half its level at the edge (a click where two tracks join without a gap);
// the stream mirrored about its edge frame (value and slope kept) leaves a continuous
// waveform continuous. The frames before the first: x[-k] = 2 x[0] - x[k].
void Resampler::Prime()
{
    const int half = taps_ / 2, first = half - 1, real = fill_ - first;
    for (int ch = 0; ch < 2; ch++) {
        float *x = hist_[ch];
        for (int k = 1; k <= first; k++)
            x[first - k] = 2 * x[first] - x[first + (k < real ? k : real - 1)];
    }
    primed_ = true;
}

int Resampler::MaxOutput(int inFrames) const
{
    if (Passthrough())
        return inFrames + 2;
    return (int)((int64_t)(inFrames + taps_) * up_ / down_) + 2;
}

int Resampler::InputFor(int outFrames) const
{
    if (Passthrough())
        return outFrames < 1 ? 1 : outFrames;
    int64_t n = (int64_t)(outFrames - 2) * down_ / up_ - taps_;
    return n < 1 ? 1 : (n > 0x7fffffff ? 0x7fffffff : (int)n);
}

#ifdef RESAMPLER_SSE
static inline float Sum(__m128 v)
{
    __m128 t = _mm_add_ps(v, _mm_movehl_ps(v, v));
    t = _mm_add_ss(t, _mm_shuffle_ps(t, t, 1));
    return _mm_cvtss_f32(t);
}
#endif

// Both channels of one output frame: taps (a multiple of 8) coefficients at c, 16-byte aligned.
static inline void Dot(const float *c, const float *l, const float *r, int taps, float *out)
{
#ifdef RESAMPLER_SSE
    __m128 l0 = _mm_setzero_ps(), l1 = l0, r0 = l0, r1 = l0;
    for (int j = 0; j < taps; j += 8) {
        __m128 c0 = _mm_load_ps(c + j), c1 = _mm_load_ps(c + j + 4);
        l0 = _mm_add_ps(l0, _mm_mul_ps(c0, _mm_loadu_ps(l + j)));
        r0 = _mm_add_ps(r0, _mm_mul_ps(c0, _mm_loadu_ps(r + j)));
        l1 = _mm_add_ps(l1, _mm_mul_ps(c1, _mm_loadu_ps(l + j + 4)));
        r1 = _mm_add_ps(r1, _mm_mul_ps(c1, _mm_loadu_ps(r + j + 4)));
    }
    out[0] = Sum(_mm_add_ps(l0, l1));
    out[1] = Sum(_mm_add_ps(r0, r1));
#else
    float sl = 0, sr = 0;
    for (int j = 0; j < taps; j++) {
        sl += c[j] * l[j];
        sr += c[j] * r[j];
    }
    out[0] = sl;
    out[1] = sr;
#endif
}

// The same with coefficients c + frac * d.
static inline void DotBetween(const float *c, const float *d, float frac, const float *l, const float *r, int taps,
                              float *out)
{
#ifdef RESAMPLER_SSE
    __m128 cl = _mm_setzero_ps(), cr = cl, dl = cl, dr = cl;
    for (int j = 0; j < taps; j += 4) {
        __m128 c0 = _mm_load_ps(c + j), d0 = _mm_load_ps(d + j);
        __m128 x = _mm_loadu_ps(l + j), y = _mm_loadu_ps(r + j);
        cl = _mm_add_ps(cl, _mm_mul_ps(c0, x));
        cr = _mm_add_ps(cr, _mm_mul_ps(c0, y));
        dl = _mm_add_ps(dl, _mm_mul_ps(d0, x));
        dr = _mm_add_ps(dr, _mm_mul_ps(d0, y));
    }
    out[0] = Sum(cl) + frac * Sum(dl);
    out[1] = Sum(cr) + frac * Sum(dr);
#else
    float scl = 0, scr = 0, sdl = 0, sdr = 0;
    for (int j = 0; j < taps; j++) {
        scl += c[j] * l[j];
        scr += c[j] * r[j];
        sdl += d[j] * l[j];
        sdr += d[j] * r[j];
    }
    out[0] = scl + frac * sdl;
    out[1] = scr + frac * sdr;
#endif
}

// Every output frame the history holds the input for (up to end_ after a flush).
int Resampler::Run(float *out)
{
    const int half = taps_ / 2;
    int n = 0;
    if (!primed_) {
        if (fill_ < taps_)
            return 0;
        Prime();
    }
    while (at_ + half < fill_ && (end_ < 0 || at_ < end_)) {
        const float *l = hist_[0] + at_ - half + 1, *r = hist_[1] + at_ - half + 1;
        if (interpolate_) {
            int64_t pos = (int64_t)phase_ * kTablePhases;
            int row = (int)(pos / up_);
            float frac = (float)(pos % up_) / (float)up_;
            DotBetween(table_ + (size_t)row * taps_, deltas_ + (size_t)row * taps_, frac, l, r, taps_, out + 2 * n);
        } else {
            Dot(table_ + (size_t)phase_ * taps_, l, r, taps_, out + 2 * n);
        }
        n++;
        at_ += stepWhole_;
        phase_ += stepPart_;
        if (phase_ >= up_) {
            phase_ -= up_;
            at_++;
        }
    }
    return n;
}

// Drops the history frames no output frame needs any more.
void Resampler::Compact()
{
    int drop = at_ - taps_ / 2 + 1;
    if (drop > fill_)
        drop = fill_;
    if (drop <= 0)
        return;
    memmove(hist_[0], hist_[0] + drop, sizeof(float) * (fill_ - drop));
    memmove(hist_[1], hist_[1] + drop, sizeof(float) * (fill_ - drop));
    fill_ -= drop;
    at_ -= drop;
    if (end_ >= 0)
        end_ -= drop;
}

int Resampler::Process(const float *in, int inFrames, float *out)
{
    if (Passthrough()) {
        memcpy(out, in, sizeof(float) * 2 * inFrames);
        return inFrames;
    }
    if (end_ >= 0)
        return 0;
    int n = 0;
    while (inFrames > 0) {
        if (fill_ == capacity_)
            Compact();
        int take = capacity_ - fill_ < inFrames ? capacity_ - fill_ : inFrames;
        float *l = hist_[0] + fill_, *r = hist_[1] + fill_;
        for (int i = 0; i < take; i++) {
            l[i] = in[2 * i];
            r[i] = in[2 * i + 1];
        }
        fill_ += take;
        in += 2 * take;
        inFrames -= take;
        n += Run(out + 2 * n);
    }
    return n;
}

int Resampler::Flush(float *out)
{
    const int half = taps_ / 2;
    if (Passthrough() || end_ >= 0 || fill_ <= half - 1)
        return 0;  // no input at all: nothing to play out
    if (!primed_)
        Prime();
    if (capacity_ - fill_ < half)
        Compact();
    // The frames after the last, mirrored as Prime mirrors those before the first:
    // x[end - 1 + k] = 2 x[end - 1] - x[end - 1 - k]. The history still holds taps_ - 1 frames
    // before the end (or the primed ones of a shorter stream).
    end_ = fill_;
    for (int ch = 0; ch < 2; ch++) {
        float *x = hist_[ch];
        int last = end_ - 1;
        for (int k = 1; k <= half; k++)
            x[last + k] = 2 * x[last] - x[last - k >= 0 ? last - k : 0];
    }
    fill_ += half;
    return Run(out);
}
