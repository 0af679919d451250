// Rate conversion and downmix: pitch and length survive a change of rate, and each speaker
// position lands on the side it belongs to.
#include "dsp/Downmix.h"
#include "FixtureFiles.h"
#include "decode/OpenDecoder.h"
#include "dsp/Resampler.h"
#include "engine/Stream.h"
#include <gtest/gtest.h>
#include <math.h>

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
    MemorySource *src = new MemorySource(wav.data(), wav.size());
    Stream *s = Stream::Create(src, OpenDecoder(*src, nullptr), 44100, 0);
    ASSERT_TRUE(s);
    Fill(s);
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

}  // namespace
