// The rate converter on generated signals: sines come out as the same sine at the new rate,
// what lies above the lower rate's Nyquist frequency is gone, the passband is flat, and the
// output does not depend on how the input was cut into calls. Free of Win32: it runs under
// Wine with the other tests of the library and natively (native-test.sh).
#include "dsp/Resampler.h"
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

int Gcd(int a, int b)
{
    return b ? Gcd(b, a % b) : a;
}

// Stereo input: a sine of amplitude amp on the left, its negative on the right.
std::vector<float> Sine(int rate, double freq, double seconds, double amp)
{
    int frames = (int)(rate * seconds);
    std::vector<float> v(2 * (size_t)frames);
    for (int n = 0; n < frames; n++) {
        double x = amp * sin(2 * kPi * freq * n / rate);
        v[2 * n] = (float)x;
        v[2 * n + 1] = (float)-x;
    }
    return v;
}

// The whole input through one converter in calls of the sizes given (repeated), then its flush.
std::vector<float> Convert(Resampler &r, const std::vector<float> &in, const std::vector<int> &chunks)
{
    std::vector<float> out;
    std::vector<float> part;
    int frames = (int)(in.size() / 2), done = 0, k = 0;
    while (done < frames) {
        int n = chunks[k++ % chunks.size()];
        if (n > frames - done)
            n = frames - done;
        part.resize(2 * (size_t)r.MaxOutput(n));
        int got = r.Process(in.data() + 2 * done, n, part.data());
        EXPECT_LE(got, r.MaxOutput(n));
        out.insert(out.end(), part.begin(), part.begin() + 2 * got);
        done += n;
    }
    part.resize(2 * (size_t)r.MaxOutput(0));
    int got = r.Flush(part.data());
    EXPECT_LE(got, r.MaxOutput(0));
    out.insert(out.end(), part.begin(), part.begin() + 2 * got);
    return out;
}

std::vector<float> Convert(int inRate, int outRate, const std::vector<float> &in, int chunk = 4096)
{
    Resampler r;
    EXPECT_TRUE(r.Setup(inRate, outRate));
    return Convert(r, in, std::vector<int>(1, chunk));
}

// Level of the difference from amp * sin(2 pi freq m / rate) on the left (the right is its
// negative), relative to that sine, in dB, away from both ends by skip frames.
double ErrorDb(const std::vector<float> &out, int rate, double freq, double amp, int skip)
{
    int frames = (int)(out.size() / 2);
    double err = 0, sig = 0;
    for (int m = skip; m < frames - skip; m++) {
        double want = amp * sin(2 * kPi * freq * m / rate);
        err += (out[2 * m] - want) * (out[2 * m] - want) + (out[2 * m + 1] + want) * (out[2 * m + 1] + want);
        sig += 2 * want * want;
    }
    return 10 * log10(err / sig);
}

// Amplitude of the component at freq on the left, by a least-squares fit of a sine and a
// cosine, away from both ends.
double Amplitude(const std::vector<float> &out, int rate, double freq, int skip)
{
    int frames = (int)(out.size() / 2);
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int m = skip; m < frames - skip; m++) {
        double s = sin(2 * kPi * freq * m / rate), c = cos(2 * kPi * freq * m / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += out[2 * m] * s;
        yc += out[2 * m] * c;
    }
    double det = ss * cc - sc * sc;
    double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return sqrt(a * a + b * b);
}

double RmsOf(const std::vector<float> &out, int skip)
{
    int frames = (int)(out.size() / 2);
    double sum = 0;
    for (int m = skip; m < frames - skip; m++)
        sum += out[2 * m] * out[2 * m];
    return sqrt(sum / (frames - 2 * skip));
}

struct SineCase {
    int in, out;
    double freq, maxErrorDb;
};

TEST(Resampler, SineComesOutAsTheSameSineAtTheNewRate)
{
    const SineCase cases[] = {
        {44100, 48000, 997, -90},  {48000, 44100, 997, -90},  {44100, 48000, 19000, -80},
        {48000, 44100, 19000, -80}, {96000, 44100, 997, -90}, {22050, 48000, 997, -90},
        {44100, 47999, 997, -90},  {44100, 47999, 19000, -80}, {192000, 48000, 15000, -80},
        {32000, 44100, 997, -90},  {22050, 44100, 9000, -80},  {88200, 48000, 19000, -80},
        {176400, 44100, 997, -90}, {11025, 48000, 4000, -80},  {8000, 44100, 997, -90},
    };
    for (const SineCase &c : cases) {
        const double amp = 0.5;
        std::vector<float> out = Convert(c.in, c.out, Sine(c.in, c.freq, 0.5, amp));
        // The filter's own edges (the input starts and stops abruptly) are left out.
        Resampler r;
        r.Setup(c.in, c.out);
        int skip = 2 * r.Taps() * c.out / c.in + 16;
        EXPECT_LT(ErrorDb(out, c.out, c.freq, amp, skip), c.maxErrorDb) << c.in << " to " << c.out << " at " << c.freq;
    }
}

struct StopCase {
    int in, out;
    double freq;
};

TEST(Resampler, SoundAboveTheLowerNyquistFrequencyIsGone)
{
    const StopCase cases[] = {
        {96000, 44100, 30000}, {96000, 44100, 22600}, {96000, 44100, 45000}, {48000, 44100, 23000},
        {192000, 48000, 60000}, {96000, 48000, 24500}, {88200, 44100, 33000},
    };
    for (const StopCase &c : cases) {
        const double amp = 0.5;
        std::vector<float> out = Convert(c.in, c.out, Sine(c.in, c.freq, 0.5, amp));
        Resampler r;
        r.Setup(c.in, c.out);
        int skip = 2 * r.Taps() * c.out / c.in + 16;
        double db = 20 * log10(RmsOf(out, skip) / (amp / sqrt(2.0)));
        EXPECT_LT(db, -90) << c.in << " to " << c.out << " at " << c.freq;
    }
}

TEST(Resampler, PassbandIsFlatTo20kHz)
{
    const int rates[][2] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {44100, 47999}};
    for (const auto &rate : rates) {
        double low = 1e9, high = -1e9;
        // A stepped sweep, a third of an octave a step, up to 20 kHz itself.
        std::vector<double> freqs;
        for (double f = 20; f < 20000; f *= 1.26)
            freqs.push_back(f);
        freqs.push_back(20000);
        for (double f : freqs) {
            const double amp = 0.5;
            std::vector<float> out = Convert(rate[0], rate[1], Sine(rate[0], f, 0.25, amp));
            Resampler r;
            r.Setup(rate[0], rate[1]);
            double db = 20 * log10(Amplitude(out, rate[1], f, 2 * r.Taps() * rate[1] / rate[0] + 16) / amp);
            low = db < low ? db : low;
            high = db > high ? db : high;
        }
        EXPECT_GT(low, -0.1) << rate[0] << " to " << rate[1];
        EXPECT_LT(high, 0.1) << rate[0] << " to " << rate[1];
    }
}

TEST(Resampler, OutputDoesNotDependOnHowTheInputIsCut)
{
    const int rates[][2] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {8000, 48000}, {44100, 47999},
                            {192000, 44100}, {44100, 44100}};
    std::vector<float> in = Sine(48000, 1234, 0.3, 0.7);
    srand(7);
    std::vector<int> chunks;
    for (int i = 0; i < 64; i++)
        chunks.push_back(i % 5 == 0 ? 1 : 1 + rand() % (i % 2 ? 37 : 5000));
    for (const auto &rate : rates) {
        Resampler whole, cut;
        ASSERT_TRUE(whole.Setup(rate[0], rate[1]));
        ASSERT_TRUE(cut.Setup(rate[0], rate[1]));
        std::vector<float> a = Convert(whole, in, std::vector<int>(1, (int)in.size() / 2));
        std::vector<float> b = Convert(cut, in, chunks);
        ASSERT_EQ(a.size(), b.size()) << rate[0] << " to " << rate[1];
        EXPECT_EQ(0, memcmp(a.data(), b.data(), sizeof(float) * a.size())) << rate[0] << " to " << rate[1];
        // After a reset the converter starts afresh: the same input gives the same output.
        cut.Reset();
        std::vector<float> c = Convert(cut, in, chunks);
        ASSERT_EQ(a.size(), c.size());
        EXPECT_EQ(0, memcmp(a.data(), c.data(), sizeof(float) * a.size())) << rate[0] << " to " << rate[1];
    }
}

TEST(Resampler, OutputLastsAsLongAsTheInputAndStartsOnTime)
{
    const int rates[][2] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {8000, 48000}, {44100, 47999},
                            {11025, 48000}, {192000, 44100}};
    for (const auto &rate : rates) {
        // One click in the middle of silence: the output's peak falls at the click's time.
        const int frames = rate[0] / 4, click = frames / 2;
        std::vector<float> in(2 * (size_t)frames, 0.0f);
        in[2 * click] = in[2 * click + 1] = 1.0f;
        std::vector<float> out = Convert(rate[0], rate[1], in, 999);
        long long want = ((long long)frames * rate[1] + rate[0] - 1) / rate[0];
        EXPECT_EQ(want, (long long)out.size() / 2) << rate[0] << " to " << rate[1];
        int peak = 0;
        for (size_t m = 0; m < out.size() / 2; m++)
            if (fabs(out[2 * m]) > fabs(out[2 * peak]))
                peak = (int)m;
        EXPECT_NEAR((double)click * rate[1] / rate[0], peak, 0.51) << rate[0] << " to " << rate[1];
    }
}

// Where a track ends and the next begins without a gap, each through a converter of its own,
// a waveform that goes on across the join comes out as one conversion of the whole would give
// it, and a stream that begins in the middle of a waveform follows it from its first frame.
TEST(Resampler, WaveformGoesOnAcrossAJoinAndFromTheFirstFrame)
{
    const SineCase cases[] = {
        {44100, 48000, 440, -70}, {48000, 44100, 440, -70}, {96000, 44100, 440, -70},
        {44100, 48000, 1000, -60}, {48000, 44100, 1000, -60}, {44100, 48000, 100, -90},
    };
    for (const SineCase &c : cases) {
        // Split where the output frames of both parts fall on those of the whole.
        const int unit = c.in / Gcd(c.in, c.out), split = unit * (c.in / unit / 3);
        const double amp = 0.5, phase = 0.3;
        std::vector<float> in(2 * (size_t)c.in / 2);
        for (size_t n = 0; n < in.size() / 2; n++)
            in[2 * n] = in[2 * n + 1] = (float)(amp * sin(2 * kPi * c.freq * n / c.in + phase));
        std::vector<float> first(in.begin(), in.begin() + 2 * split), second(in.begin() + 2 * split, in.end());
        std::vector<float> whole = Convert(c.in, c.out, in), joined = Convert(c.in, c.out, first);
        std::vector<float> rest = Convert(c.in, c.out, second);
        joined.insert(joined.end(), rest.begin(), rest.end());
        ASSERT_EQ(whole.size(), joined.size());
        double joinError = 0, startError = 0;
        const size_t join = 2 * ((size_t)split * c.out / c.in);
        for (size_t i = join - 400; i < join + 400; i++)
            joinError = fmax(joinError, fabs(joined[i] - whole[i]));
        for (size_t m = 0; m < 200; m++)
            startError = fmax(startError, fabs(whole[2 * m] - amp * sin(2 * kPi * c.freq * m / c.out + phase)));
        EXPECT_LT(20 * log10(joinError / amp), c.maxErrorDb) << c.in << " to " << c.out << " at " << c.freq;
        EXPECT_LT(20 * log10(startError / amp), c.maxErrorDb) << c.in << " to " << c.out << " at " << c.freq;
    }
}

// The input cut into parts of the given frame counts, each through a converter of its own that
// starts at the lead where the one before ended; the outputs one after the other.
std::vector<float> ConvertInParts(int inRate, int outRate, const std::vector<float> &in, const std::vector<int> &parts)
{
    std::vector<float> joined;
    int lead = 0;
    size_t at = 0;
    for (int frames : parts) {
        Resampler r;
        EXPECT_TRUE(r.Setup(inRate, outRate));
        r.SetStartLead(lead);
        std::vector<float> part(in.begin() + 2 * at, in.begin() + 2 * (at + frames));
        std::vector<float> out = Convert(r, part, std::vector<int>(1, 4096));
        joined.insert(joined.end(), out.begin(), out.end());
        lead = r.EndLead();
        EXPECT_GE(lead, 0);
        EXPECT_LT(lead, r.InputsPer());
        at += frames;
    }
    return joined;
}

// Parts cut at any frame: together as many frames as one conversion of the whole, every frame at
// the whole's time, so nothing is inserted at a join and the later parts do not drift (each
// converter on its own would start its part up to one output frame late). A part's edges are
// its own frames mirrored, not the neighbour's: near a join that leaves an error of a few tenths
// of a percent of a 440 Hz sine, a twentieth of the sine's own step between two frames.
TEST(Resampler, PartsCutAnywhereFollowOnTheGridOfTheWhole)
{
    const SineCase cases[] = {
        {48000, 44100, 440, -48}, {44100, 48000, 440, -48}, {22050, 44100, 440, -44}, {96000, 44100, 440, -66},
        {44100, 47999, 440, -48}, {8000, 48000, 100, -44}, {192000, 44100, 1000, -56},
    };
    for (const SineCase &c : cases) {
        std::vector<int> parts;
        for (int length : {15437, 16001, 14999, 15555, 16333, 15013, 14777, 15900, 16111, 15321})
            parts.push_back((int)((long long)length * c.in / 44100));
        const double amp = 0.5;
        std::vector<float> in;
        for (int frames : parts)
            in.resize(in.size() + 2 * (size_t)frames);
        for (size_t n = 0; n < in.size() / 2; n++)
            in[2 * n] = in[2 * n + 1] = (float)(amp * sin(2 * kPi * c.freq * n / c.in));
        std::vector<float> whole = Convert(c.in, c.out, in), joined = ConvertInParts(c.in, c.out, in, parts);
        ASSERT_EQ(whole.size(), joined.size()) << c.in << " to " << c.out;
        double error = 0;
        for (size_t i = 0; i < whole.size(); i++)
            error = fmax(error, fabs(joined[i] - whole[i]));
        EXPECT_LT(20 * log10(error / amp), c.maxErrorDb) << c.in << " to " << c.out;
        // Parts shorter than an output frame, and empty ones, keep the grid too.
        std::vector<int> tiny = {3, 1, 0, 2, 1, 5000, 1};
        std::vector<float> few(in.begin(), in.begin() + 2 * 5008);
        EXPECT_EQ(Convert(c.in, c.out, few).size(), ConvertInParts(c.in, c.out, few, tiny).size())
            << c.in << " to " << c.out;
    }
}

TEST(Resampler, EqualRatesPassEveryBitThrough)
{
    std::vector<float> in = Sine(44100, 440, 0.1, 0.9);
    in[10] = 1e-30f;
    in[11] = -0.0f;
    Resampler r;
    ASSERT_TRUE(r.Setup(44100, 44100));
    EXPECT_TRUE(r.Passthrough());
    std::vector<float> out = Convert(r, in, std::vector<int>(1, 1000));
    ASSERT_EQ(in.size(), out.size());
    EXPECT_EQ(0, memcmp(in.data(), out.data(), sizeof(float) * in.size()));
}

}  // namespace
