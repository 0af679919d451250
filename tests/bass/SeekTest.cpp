// Seeking in every format: after a seek to a frame, a decoder gives exactly the frames a decode
// from the start gives from there (lossy formats too, where their decoder is deterministic);
// a seek past the end fails; the length a decoder reports is the length of a full decode, at
// once where a header says it, and for an MP3 without a table once its index is built.
#include "FixtureFiles.h"
#include "io/ByteSource.h"
#include "decode/Decoder.h"
#include "decode/OpenDecoder.h"
#include <gtest/gtest.h>
#include <math.h>
#include <memory>
#include <string>

namespace {

std::vector<float> ReadFrames(Decoder &d, size_t maxFrames)
{
    std::vector<float> all;
    std::vector<float> chunk((size_t)kDecodeChunkFrames * d.Channels());
    while (all.size() < maxFrames * d.Channels()) {
        int n = d.Read(chunk.data(), kDecodeChunkFrames);
        if (n <= 0)
            break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + (size_t)n * d.Channels());
    }
    if (all.size() > maxFrames * d.Channels())
        all.resize(maxFrames * d.Channels());
    return all;
}

struct SeekFixture {
    const char *name;
    bool lengthAtOnce;  // the header gives the exact length before any decoding
    // Frames after a seek that may differ from a decode from the start, and by how much (Media
    // Foundation's decoders settle after they start again: WMA's and Opus' after a rewind, AAC's
    // draws new noise each time).
    long settle;
    float noise;
    // Under Wine the Opus decoder gives other samples after a rewind to the start than on the
    // first decode, beyond any settling; a seek within the first second goes through a rewind,
    // so for it only the frame count is compared.
    bool rewindDiffers;
};

const SeekFixture kSeekFixtures[] = {
    {"exact44.wav", true, 0, 0, false},
    {"surround6.wav", true, 0, 0, false},
    {"exact44_lame_cbr.mp3", true, 0, 0, false},
    {"exact44_lame_vbr.mp3", true, 0, 0, false},
    {"exact48_ffmpeg_cbr.mp3", true, 0, 0, false},
    {"exact48_ffmpeg_vbr.mp3", true, 0, 0, false},
    {"exact44_lame_vbr_noxing.mp3", false, 0, 0, false},
    {"noxing.mp3", false, 0, 0, false},
    {"mpeg2_mono.mp3", false, 0, 0, false},
    {"sweep44.wav", true, 0, 0, false},
    {"sweep44_cbr.mp3", true, 0, 0, false},
    {"sweep44_vbr.mp3", true, 0, 0, false},
    {"sweep44_vbr_noxing.mp3", false, 0, 0, false},
    {"sweep44.ogg", true, 0, 0, false},
    {"exact44.ogg", false, 0, 0, false},
    {"exact48.ogg", false, 0, 0, false},
    {"start44_trim1000.ogg", false, 0, 0, false},
    {"start44_later.ogg", false, 0, 0, false},
    {"vorbis8.ogg", true, 0, 0, false},
    {"exact44.flac", false, 0, 0, false},
    {"aac.m4a", false, 3072, 0.01f, false},
    {"sweep44.flac", false, 0, 0, false},
    {"sweep44.wma", false, 4096, 0, false},
    {"sweep48.opus", false, 4096, 0.001f, true},
    {"sweep_long.m4a", false, 3072, 0.01f, false},
};

class Seeks : public ::testing::TestWithParam<SeekFixture> {
protected:
    std::unique_ptr<Decoder> Open()
    {
        if (bytes_.empty())
            bytes_ = ReadFixture(GetParam().name);
        src_.reset(new MemorySource(bytes_.data(), bytes_.size()));
        return std::unique_ptr<Decoder>(OpenDecoder(*src_, nullptr));
    }
    std::vector<uint8_t> bytes_;
    std::unique_ptr<MemorySource> src_;
};

TEST_P(Seeks, ToEachPositionGiveTheFramesOfAFullDecodeFromThere)
{
    const SeekFixture &f = GetParam();
    std::unique_ptr<Decoder> whole = Open();
    ASSERT_TRUE(whole) << f.name;
    const int ch = whole->Channels();
    std::vector<float> ref = ReadFrames(*whole, 1u << 24);
    const uint64_t frames = ref.size() / ch;
    ASSERT_GT(frames, 1000u);

    std::unique_ptr<Decoder> d = Open();
    ASSERT_TRUE(d);
    // In an order that goes forward and back, so each seek starts from somewhere else.
    const uint64_t targets[] = {frames / 2, 1, frames - 1, 0, frames / 3, 577, frames - 1152, 1153, frames};
    for (uint64_t t : targets) {
        ASSERT_TRUE(d->Seek(t)) << f.name << " at " << t;
        // 4096 frames after those that may settle.
        const uint64_t span = (uint64_t)f.settle + 4096;
        std::vector<float> got = ReadFrames(*d, span);
        uint64_t want = frames - t < span ? frames - t : span;
        ASSERT_EQ(want * ch, got.size()) << f.name << " at " << t;
        if (f.rewindDiffers && t < (uint64_t)d->SampleRate())
            continue;
        long differing = 0;
        for (size_t i = 0; i < got.size(); i++) {
            float diff = fabsf(got[i] - ref[t * ch + i]);
            if ((long)(i / ch) < f.settle || diff == 0)
                continue;
            if (diff > f.noise)
                differing++;
        }
        EXPECT_EQ(0, differing) << f.name << " at " << t;
    }
    EXPECT_FALSE(d->Seek(frames + 1)) << f.name;
}

TEST_P(Seeks, LengthIsTheFramesOfAFullDecode)
{
    const SeekFixture &f = GetParam();
    std::unique_ptr<Decoder> whole = Open();
    ASSERT_TRUE(whole) << f.name;
    const uint64_t frames = ReadFrames(*whole, 1u << 24).size() / whole->Channels();

    std::unique_ptr<Decoder> d = Open();
    bool exact = false;
    int64_t length = d->Length(&exact);
    if (f.lengthAtOnce) {
        EXPECT_TRUE(exact) << f.name;
        EXPECT_EQ((int64_t)frames, length) << f.name;
        return;
    }
    // An estimate, or none; an MP3 without a table has it exact once its index is built.
    EXPECT_FALSE(exact) << f.name;
    int steps = 0;
    while (d->Background() && steps < 100000)
        steps++;
    length = d->Length(&exact);
    if (std::string(f.name).find(".mp3") != std::string::npos) {
        EXPECT_TRUE(exact) << f.name;
        EXPECT_EQ((int64_t)frames, length) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Seeks, ::testing::ValuesIn(kSeekFixtures),
                         [](const ::testing::TestParamInfo<SeekFixture> &i) {
                             std::string n = i.param.name;
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return n;
                         });

}  // namespace
