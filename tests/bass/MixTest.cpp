// Rate conversion and downmix: pitch and length survive a change of rate, and each speaker
// position lands on the side it belongs to.
#include "dsp/Downmix.h"
#include "dsp/OutputSamples.h"
#include "FixtureFiles.h"
#include "decode/OpenDecoder.h"
#include "dsp/Resampler.h"
#include "engine/Ramp.h"
#include "engine/Stream.h"
#include <gtest/gtest.h>
#include <math.h>
#include <algorithm>
#include <vector>

namespace {

// What a stream's decoder thread does, here on the test's thread: decode until the ring is full.
void Fill(Stream *s)
{
    DecodeJob job;
    while (s->NextJob(job)) {
        bool ended = false;
        int frames = s->RunJob(job, &ended);
        s->Publish(job, frames, ended);
        if (ended)
            break;
    }
}

// A stream over the 16-bit fixture at 44.1 kHz, its ring filled (the fixture outlives it).
Stream *FilledStream(const std::vector<uint8_t> &wav)
{
    MemorySource *src = new MemorySource(wav.data(), wav.size());
    Stream *s = Stream::Create(src, OpenDecoder(*src, nullptr), 44100, 0);
    if (s)
        Fill(s);
    return s;
}

struct RateCase {
    int in, out;
};

TEST(Resampler, KeepsPitchAndDurationAcrossRates)
{
    const RateCase cases[] = {{48000, 44100}, {22050, 44100}, {96000, 44100}, {8000, 48000}, {44100, 44100}};
    for (const RateCase &c : cases) {
        Resampler r;
        ASSERT_TRUE(r.Setup(c.in, c.out));
        std::vector<float> out;
        const int chunk = 1000;
        std::vector<float> in(2 * chunk), part(2 * r.MaxOutput(chunk));
        long n = 0;
        const int blocks = c.in / chunk;  // about one second
        for (int block = 0; block < blocks; block++) {
            for (int i = 0; i < chunk; i++, n++) {
                float v = (float)sin(2 * M_PI * 440.0 * n / c.in);
                in[2 * i] = v;
                in[2 * i + 1] = -v;
            }
            int got = r.Process(in.data(), chunk, part.data());
            ASSERT_LE(got, r.MaxOutput(chunk));
            out.insert(out.end(), part.begin(), part.begin() + 2 * got);
        }
        part.resize(2 * r.MaxOutput(0));
        int tail = r.Flush(part.data());
        out.insert(out.end(), part.begin(), part.begin() + 2 * tail);
        EXPECT_NEAR((double)blocks * chunk * c.out / c.in, (double)out.size() / 2, 1) << c.in << " to " << c.out;
        EXPECT_NEAR(440, ToneFrequency(out, 2, 0, c.out), 1) << c.in << " to " << c.out;
        EXPECT_NEAR(0.707, Rms(out, 2, 1), 0.01) << c.in << " to " << c.out;
    }
}

struct SpeakerCase {
    int channels;
    uint32_t mask;
    int hot;  // the only channel with signal
    bool left, right;
};

TEST(Downmix, PutsEachSpeakerOnItsSide)
{
    const SpeakerCase cases[] = {
        {1, 0, 0, true, true},      {2, 0, 0, true, false},     {2, 0, 1, false, true},
        {6, 0, 2, true, true},      {6, 0, 3, false, false},    {6, 0, 4, true, false},
        {6, 0, 5, false, true},     {4, 0x33, 2, true, false},  {3, 0x0, 2, true, true},
        {2, 0x600, 1, false, true},
    };
    for (const SpeakerCase &c : cases) {
        Downmix d;
        d.Setup(c.channels, c.mask);
        std::vector<float> in(c.channels, 0.0f);
        in[c.hot] = 1.0f;
        float out[2];
        d.Process(in.data(), 1, out);
        EXPECT_EQ(c.left, out[0] > 0.1f) << c.channels << " ch, channel " << c.hot;
        EXPECT_EQ(c.right, out[1] > 0.1f) << c.channels << " ch, channel " << c.hot;
        EXPECT_LE(out[0], 1.0f);
    }
}

TEST(Downmix, FullScaleOnEverySpeakerDoesNotClip)
{
    Downmix d;
    d.Setup(8, 0);
    float in[8] = {1, 1, 1, 1, 1, 1, 1, 1}, out[2];
    d.Process(in, 1, out);
    EXPECT_LE(out[0], 1.0001f);
    EXPECT_LE(out[1], 1.0001f);
    EXPECT_GT(out[0], 0.5f);
}

struct GainCase {
    float volume, pan;
    float left, right;
};

// Volume scales both sides linearly; pan turns the far side down, linearly, to silence at +-1.
TEST(StreamMix, AppliesVolumeAndPan)
{
    const GainCase cases[] = {{1.0f, 0.0f, 1.0f, 1.0f}, {0.4f, 0.0f, 0.4f, 0.4f}, {1.0f, -1.0f, 1.0f, 0.0f},
                              {1.0f, 0.5f, 0.5f, 1.0f}, {0.5f, -0.5f, 0.5f, 0.25f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    std::vector<uint8_t> wav = ReadFixture("pcm16.wav");
    for (const GainCase &c : cases) {
        MemorySource *src = new MemorySource(wav.data(), wav.size());
        Decoder *d = OpenDecoder(*src, nullptr);
        ASSERT_TRUE(d);
        Stream *s = Stream::Create(src, d, 44100, 0);
        ASSERT_TRUE(s);
        s->volume = c.volume;
        s->pan = c.pan;
        Fill(s);
        std::vector<float> acc(2 * 4410, 0.0f);
        ASSERT_EQ(4410, s->MixInto(acc.data(), 4410));
        EXPECT_NEAR(0.354 * c.left, Rms(acc, 2, 0), 0.005) << c.volume << " " << c.pan;
        EXPECT_NEAR(0.354 * c.right, Rms(acc, 2, 1), 0.005) << c.volume << " " << c.pan;
        delete s;
    }
}

TEST(StreamMix, FramesMixedButNotHeardComeAgainAfterARequeue)
{
    std::vector<uint8_t> wav = ReadFixture("pcm16.wav");
    Stream *s = FilledStream(wav);
    ASSERT_TRUE(s);
    std::vector<float> first(2 * 1000, 0.0f), second(2 * 1000, 0.0f), again(2 * 1000, 0.0f);
    s->MixInto(first.data(), 1000);
    s->MarkInBuffer(0);
    s->MixInto(second.data(), 1000);
    s->MarkInBuffer(1);
    s->Heard(0);   // the device played the first buffer, then dropped the second
    s->Requeue();
    s->MixInto(again.data(), 1000);
    EXPECT_EQ(second, again);
    delete s;
}

// A fade-out partly heard when a flush dropped the rest of its buffer is mixed again from the
// first frame not heard: it goes on down from the level heard last, not from full level again.
TEST(StreamMix, AFadeMixedAgainAfterAFlushGoesOnFromItsHeardPart)
{
    std::vector<uint8_t> wav = ReadFixture("pcm16.wav");
    Stream *s = FilledStream(wav);
    ASSERT_TRUE(s);
    const int fade = 220;
    std::vector<float> lead(2 * 1000, 0.0f), whole(2 * fade, 0.0f);
    s->MixInto(lead.data(), 1000);
    s->MarkInBuffer(0);
    s->Heard(0);
    for (int heard : {0, 1, 80, 219}) {
        std::fill(whole.begin(), whole.end(), 0.0f);
        ASSERT_EQ(fade, s->MixFadeOut(whole.data(), fade));
        s->MarkInBuffer(1);
        s->HeardPart(1, heard);
        s->Requeue();
        std::vector<float> again(2 * fade, 0.0f);
        EXPECT_EQ(fade - heard, s->MixFadeOut(again.data(), fade)) << heard;
        for (int i = 0; i < fade - heard; i++) {
            ASSERT_FLOAT_EQ(whole[2 * (heard + i)], again[2 * i]) << heard << " " << i;
            ASSERT_FLOAT_EQ(whole[2 * (heard + i) + 1], again[2 * i + 1]) << heard << " " << i;
        }
        // Back to where this round's fade began, with nothing in flight, for the next round.
        s->MarkInBuffer(1);
        s->Requeue();
        s->MixInto(lead.data(), 1);
        s->MarkInBuffer(0);
        s->Heard(0);
    }
    delete s;
}

// A cut within the first 5 ms after a seek or a resume: the fade-out falls from the level the
// rise had reached at the first frame not heard, not from full level (a click of its own); past
// the rise it falls from full level as ever.
TEST(StreamMix, AFadeDuringARiseFallsFromTheLevelTheRiseHadReached)
{
    std::vector<uint8_t> wav = ReadFixture("pcm16.wav");
    const int fade = 220;
    for (int heard : {0, 1, 100, 219, 500}) {
        Stream *s = FilledStream(wav);
        ASSERT_TRUE(s);
        s->FadeInNext(fade);
        std::vector<float> mixed(2 * 1000, 0.0f), fall(2 * fade, 0.0f);
        s->MixInto(mixed.data(), 1000);
        s->MarkInBuffer(0);
        s->HeardPart(0, heard);
        s->Requeue();
        ASSERT_EQ(fade, s->MixFadeOut(fall.data(), fade)) << heard;
        for (int i = 0; i < fade; i++) {
            float g = FadeOutGain(i, fade);
            ASSERT_NEAR(mixed[2 * (heard + i)] * g, fall[2 * i], 1e-6) << heard << " " << i;
            ASSERT_NEAR(mixed[2 * (heard + i) + 1] * g, fall[2 * i + 1], 1e-6) << heard << " " << i;
        }
        delete s;
    }
}

}  // namespace

namespace {

// The mix handed to a float device: stereo on the front pair, silence on the other speakers,
// the two sides' mean on a single one; the samples themselves untouched.
TEST(OutputSamples, FloatGoesToTheFrontPairAndSilenceElsewhere)
{
    const float stereo[] = {0.25f, -0.5f, 1.0f / 8388608.0f, 3.0f / 8388608.0f};
    float six[12], two[4], one[2];
    for (float &v : six)
        v = 7.0f;
    StereoToFloat(stereo, 2, six, 6);
    const float wantSix[] = {0.25f, -0.5f, 0, 0, 0, 0, 1.0f / 8388608.0f, 3.0f / 8388608.0f, 0, 0, 0, 0};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(wantSix[i], six[i]) << i;
    StereoToFloat(stereo, 2, two, 2);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(stereo[i], two[i]) << i;
    StereoToFloat(stereo, 2, one, 1);
    EXPECT_EQ(-0.125f, one[0]);
    EXPECT_EQ(2.0f / 8388608.0f, one[1]);
}

// To 16 bits: what is a 16-bit value already passes bit for bit (no dither on a 16-bit source at
// full volume), and anything else is rounded with triangular dither: the error has no bias and
// 0.5 steps RMS, is white, and does not follow the signal, also for a signal far below a step.
TEST(OutputSamples, SixteenBitsPassAsTheyAreAndTheRestIsDitheredToWhiteNoise)
{
    const int n = 1 << 16;
    std::vector<float> exact(2 * n), quiet(2 * n), loud(2 * n);
    for (int i = 0; i < 2 * n; i++) {
        exact[i] = (float)((i * 7919) % 65536 - 32768) / 32768.0f;
        quiet[i] = (float)(0.3 * sin(i * 0.01)) / 32768.0f;  // 0.3 of a step
        loud[i] = (float)(0.25 * sin(i * 0.0123) * 0.4);     // at volume 40
    }
    std::vector<int16_t> out(2 * n);
    uint32_t seed = 1;
    StereoTo16(exact.data(), n, out.data(), &seed);
    for (int i = 0; i < 2 * n; i++)
        ASSERT_EQ((int)(exact[i] * 32768.0f), out[i]) << i;
    for (const std::vector<float> *signal : {&quiet, &loud}) {
        StereoTo16(signal->data(), n, out.data(), &seed);
        double sum = 0, sq = 0, lag = 0, withSignal = 0, signalSq = 0;
        std::vector<double> e(2 * n);
        for (int i = 0; i < 2 * n; i++)
            e[i] = out[i] - (*signal)[i] * 32768.0;
        for (int i = 0; i < 2 * n; i++) {
            sum += e[i];
            sq += e[i] * e[i];
            if (i >= 2)
                lag += e[i] * e[i - 2];  // the sample before on the same side
            withSignal += e[i] * (*signal)[i];
            signalSq += (double)(*signal)[i] * (*signal)[i];
        }
        double rms = sqrt(sq / (2 * n));
        EXPECT_NEAR(0.0, sum / (2 * n), 0.02) << "no bias";
        EXPECT_NEAR(0.5, rms, 0.02) << "triangular dither of one step either way, rounded";
        EXPECT_NEAR(0.0, lag / sq, 0.02) << "white";
        EXPECT_NEAR(0.0, withSignal / sqrt(sq * signalSq), 0.02) << "not a copy of the signal";
    }
}

}  // namespace
