// Rate converter bench: the windowed-sinc converter of the library beside the Catmull-Rom
// interpolator it replaced, per ratio: passband ripple to 20 kHz, the worst level of what
// must not be in the output (aliases of sines above the lower Nyquist frequency, images and
// distortion of sines in the passband), the signal-to-difference of a piece of music against
// a reference conversion (soxr, made by run.sh), and CPU seconds per 30 s of audio.
//   resample_bench IN.f32 IN-RATE REF.f32 OUT-RATE [...]   (raw float stereo files)
#include "../audio/CpuSeconds.h"
#include "CatmullRomResampler.h"
#include "dsp/Resampler.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// One interface over both converters, with the new one's flush.
struct Converter {
    bool sinc;
    Resampler fir;
    CatmullRomResampler cubic;
    Converter(bool useSinc, int in, int out) : sinc(useSinc)
    {
        if (sinc)
            fir.Setup(in, out);
        else
            cubic.Reset(in, out);
    }
    int MaxOutput(int n) { return sinc ? fir.MaxOutput(n) : cubic.MaxOutput(n); }
    int Process(const float *in, int n, float *out) { return sinc ? fir.Process(in, n, out) : cubic.Process(in, n, out); }
    int Flush(float *out) { return sinc ? fir.Flush(out) : 0; }
};

std::vector<float> Convert(bool sinc, int inRate, int outRate, const std::vector<float> &in)
{
    Converter c(sinc, inRate, outRate);
    const int chunk = 4096;
    std::vector<float> out, part(2 * (size_t)c.MaxOutput(chunk));
    int frames = (int)(in.size() / 2);
    for (int done = 0; done < frames; done += chunk) {
        int n = frames - done < chunk ? frames - done : chunk;
        int got = c.Process(in.data() + 2 * (size_t)done, n, part.data());
        out.insert(out.end(), part.begin(), part.begin() + 2 * got);
    }
    int got = c.Flush(part.data());
    out.insert(out.end(), part.begin(), part.begin() + 2 * got);
    return out;
}

std::vector<float> Sine(int rate, double freq, double seconds)
{
    std::vector<float> v(2 * (size_t)(rate * seconds));
    for (size_t n = 0; n < v.size() / 2; n++)
        v[2 * n] = v[2 * n + 1] = (float)(0.5 * sin(2 * kPi * freq * n / rate));
    return v;
}

// Least-squares fit of a sine at freq to the left channel, away from the ends: its amplitude,
// and the level of the rest, both relative to the input's amplitude of 0.5.
void Fit(const std::vector<float> &out, int rate, double freq, double *gainDb, double *restDb)
{
    int frames = (int)(out.size() / 2), skip = rate / 20;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int m = skip; m < frames - skip; m++) {
        double s = sin(2 * kPi * freq * m / rate), c = cos(2 * kPi * freq * m / rate);
        ss += s * s, cc += c * c, sc += s * c, ys += out[2 * m] * s, yc += out[2 * m] * c;
    }
    double det = ss * cc - sc * sc, a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double rest = 0;
    for (int m = skip; m < frames - skip; m++) {
        double e = out[2 * m] - a * sin(2 * kPi * freq * m / rate) - b * cos(2 * kPi * freq * m / rate);
        rest += e * e;
    }
    *gainDb = 20 * log10(sqrt(a * a + b * b) / 0.5);
    *restDb = 10 * log10(rest / (frames - 2 * skip) / 0.125 + 1e-30);
}

struct Figures {
    double rippleDb, stopDb, sdrDb, cpu;
};

Figures Measure(bool sinc, int inRate, int outRate, const std::vector<float> &music, const std::vector<float> &ref)
{
    Figures f = {0, -300, 0, 0};
    double low = inRate < outRate ? inRate : outRate;
    double lowest = 1e9, highest = -1e9;
    for (double freq = 20; freq < 20000 * 1.001; freq = freq * 1.12 > 20000 && freq < 20000 ? 20000 : freq * 1.12) {
        double gain, rest;
        Fit(Convert(sinc, inRate, outRate, Sine(inRate, freq, 0.3)), outRate, freq, &gain, &rest);
        lowest = gain < lowest ? gain : lowest;
        highest = gain > highest ? gain : highest;
        if (outRate > inRate && rest > f.stopDb)
            f.stopDb = rest;  // images and distortion of a sine in the passband
    }
    f.rippleDb = highest - lowest;
    if (outRate < inRate) {
        // Sines above the new Nyquist frequency: all that comes out of them has folded back.
        for (double freq = low / 2 + 100; freq < inRate / 2.0; freq += 250) {
            std::vector<float> out = Convert(sinc, inRate, outRate, Sine(inRate, freq, 0.2));
            int frames = (int)(out.size() / 2), skip = outRate / 20;
            double sum = 0;
            for (int m = skip; m < frames - skip; m++)
                sum += out[2 * m] * out[2 * m];
            double db = 10 * log10(sum / (frames - 2 * skip) / 0.125 + 1e-30);
            f.stopDb = db > f.stopDb ? db : f.stopDb;
        }
    }

    // The piece of music, three times for the CPU figure; the best difference within a few
    // frames of lag, for a converter whose timing is off by a little.
    double best = 1e300;
    std::vector<float> out;
    for (int round = 0; round < 3; round++) {
        double t0 = CpuSeconds();
        out = Convert(sinc, inRate, outRate, music);
        double t = CpuSeconds() - t0;
        f.cpu = round == 0 || t < f.cpu ? t : f.cpu;
    }
    f.cpu *= 30.0 * inRate / (music.size() / 2);
    size_t frames = (out.size() < ref.size() ? out.size() : ref.size()) / 2, skip = outRate / 10;
    double sig = 0;
    for (size_t m = skip; m + skip < frames; m++)
        sig += ref[2 * m] * ref[2 * m] + ref[2 * m + 1] * ref[2 * m + 1];
    for (int lag = -4; lag <= 4; lag++) {
        double diff = 0;
        for (size_t m = skip; m + skip < frames; m++)
            for (int ch = 0; ch < 2; ch++) {
                double d = out[2 * (m + lag) + ch] - ref[2 * m + ch];
                diff += d * d;
            }
        best = diff < best ? diff : best;
    }
    f.sdrDb = 10 * log10(sig / best);
    return f;
}

bool Load(const char *path, std::vector<float> &v)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    v.resize((size_t)size / 8 * 2);
    bool ok = fread(v.data(), sizeof(float), v.size(), f) == v.size();
    fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 5 || (argc - 1) % 4) {
        fprintf(stderr, "usage: resample_bench IN.f32 IN-RATE REF.f32 OUT-RATE [...]\n");
        return 2;
    }
    for (int a = 1; a + 3 < argc; a += 4) {
        int inRate = atoi(argv[a + 1]), outRate = atoi(argv[a + 3]);
        std::vector<float> music, ref;
        if (!Load(argv[a], music) || !Load(argv[a + 2], ref)) {
            fprintf(stderr, "cannot read %s or %s\n", argv[a], argv[a + 2]);
            return 1;
        }
        Resampler r;
        r.Setup(inRate, outRate);
        printf("== %d -> %d Hz (windowed sinc: %d taps, %d phases)\n", inRate, outRate, r.Taps(), r.Phases());
        printf("%-22s %14s %16s %16s %14s\n", "converter", "ripple to 20k", "alias/image max", "SDR vs soxr", "CPU s per 30 s");
        Figures old = Measure(false, inRate, outRate, music, ref), now = Measure(true, inRate, outRate, music, ref);
        printf("%-22s %11.4f dB %13.1f dB %13.1f dB %14.3f\n", "Catmull-Rom (old)", old.rippleDb, old.stopDb, old.sdrDb, old.cpu);
        printf("%-22s %11.4f dB %13.1f dB %13.1f dB %14.3f\n", "windowed sinc (new)", now.rippleDb, now.stopDb, now.sdrDb, now.cpu);
        printf("ratio new/old CPU %.2f\n", old.cpu > 0 ? now.cpu / old.cpu : 0.0);
    }
    return 0;
}
