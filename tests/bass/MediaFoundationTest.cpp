// What the system's Media Foundation source reader decodes: WMA, FLAC (16 and 24 bit), AAC in
// MP4 and Ogg Opus, from a file by its path and from memory, at the right length, rate, layout,
// pitch and level (FLAC to its source's very samples), again after a rewind, picked by content
// rather than by name; damaged ASF gives no decoder. 5.1 Vorbis goes the same way.
#include "FixtureFiles.h"
#include "io/ByteSource.h"
#include "decode/Decoder.h"
#include "io/FileSource.h"
#include "decode/OpenDecoder.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <math.h>
#include <memory>
#include <string.h>

namespace {

std::vector<float> DecodeAll(Decoder &d)
{
    std::vector<float> all;
    std::vector<float> chunk((size_t)kDecodeChunkFrames * d.Channels());
    for (;;) {
        int n = d.Read(chunk.data(), kDecodeChunkFrames);
        if (n <= 0 || all.size() > (size_t)10 * 48000 * d.Channels())
            break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + (size_t)n * d.Channels());
    }
    return all;
}

std::wstring FullPath(const char *name)
{
    std::string rel = FixturePath(name);
    std::wstring w(rel.begin(), rel.end());
    WCHAR full[MAX_PATH];
    DWORD n = GetFullPathNameW(w.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full) : w;
}

struct SystemFixture {
    const char *name;
    int rate;
    int channels;
    long frames;
    double tone;
    // Frames the decoder may give more or fewer than the source has: a lossy codec's delay and
    // the padding of its last block.
    long slack;
    // After a rewind: the frames that may differ from the first time (a priming block, or Opus'
    // pre-roll of 80 ms, in which the decoder settles), and how far the rest may differ (AAC's
    // noise substitution draws new noise; Opus comes back within a 16-bit step or so, now and then).
    long settle;
    float noise;
    // The lossless ones: the source file and its sample bits, whose samples must come back.
    const char *source;
    int bits;
};

// WMA blocks are up to 2048 frames, AAC's 1024 after a priming of 1024 to 2112.
const SystemFixture kSystem[] = {
    {"a440.wma", 44100, 2, 44100, 440, 4096, 4096, 0, nullptr, 0},
    {"mono22.wma", 22050, 1, 22050, 660, 4096, 4096, 0, nullptr, 0},
    {"wma_content.bin", 44100, 2, 44100, 440, 4096, 4096, 0, nullptr, 0},
    {"flac16.flac", 44100, 2, 44100, 440, 0, 0, 0, "a440.wav", 16},
    {"flac24.flac", 48000, 2, 48000, 440, 0, 0, 0, "pcm24.wav", 24},
    {"aac.m4a", 44100, 2, 44100, 440, 3072, 0, 0.01f, nullptr, 0},
    {"aac_mono22.m4a", 22050, 1, 22050, 880, 3072, 0, 0.01f, nullptr, 0},
    {"opus.opus", 48000, 2, 48000, 440, 960, 4096, 0.001f, nullptr, 0},
};

enum class Route { Path, RelativePath, Memory };

class SystemDecodes : public ::testing::TestWithParam<std::tuple<SystemFixture, Route>> {
protected:
    // Opens the fixture the way the library's callers do: a file with its path, or bytes alone.
    Decoder *Open()
    {
        const SystemFixture &f = std::get<0>(GetParam());
        Route route = std::get<1>(GetParam());
        if (route == Route::Memory) {
            bytes_ = ReadFixture(f.name);
            if (bytes_.empty())
                return nullptr;
            mem_.reset(new MemorySource(bytes_.data(), bytes_.size()));
            return OpenDecoder(*mem_, nullptr);
        }
        std::string rel = FixturePath(f.name);
        path_ = route == Route::Path ? FullPath(f.name) : std::wstring(rel.begin(), rel.end());
        file_.reset(FileSource::Open(path_.c_str(), true, 0, 0));
        return file_ ? OpenDecoder(*file_, path_.c_str()) : nullptr;
    }

    std::vector<uint8_t> bytes_;
    std::wstring path_;
    std::unique_ptr<MemorySource> mem_;
    std::unique_ptr<FileSource> file_;
};

TEST_P(SystemDecodes, ToTheSourceLengthRateLayoutAndPitch)
{
    const SystemFixture &f = std::get<0>(GetParam());
    std::unique_ptr<Decoder> d(Open());
    ASSERT_TRUE(d) << f.name;
    EXPECT_EQ(f.rate, d->SampleRate());
    ASSERT_EQ(f.channels, d->Channels());
    std::vector<float> pcm = DecodeAll(*d);
    long frames = (long)(pcm.size() / f.channels);
    EXPECT_GE(frames, f.frames - f.slack) << f.name;
    EXPECT_LE(frames, f.frames + f.slack) << f.name;
    for (int ch = 0; ch < f.channels; ch++) {
        EXPECT_NEAR(f.tone, ToneFrequency(pcm, f.channels, ch, f.rate), f.tone * 0.01) << f.name << " channel " << ch;
        EXPECT_NEAR(0.354, Rms(pcm, f.channels, ch), 0.05) << f.name << " channel " << ch;
    }
    if (!f.source)
        return;
    // Lossless: every sample of the source within half a step of its bits.
    std::vector<uint8_t> wav = ReadFixture(f.source);
    MemorySource src(wav.data(), wav.size());
    std::unique_ptr<Decoder> original(OpenDecoder(src, nullptr));
    ASSERT_TRUE(original);
    std::vector<float> expected = DecodeAll(*original);
    ASSERT_EQ(expected.size(), pcm.size()) << f.name;
    double step = 1.0 / (double)(1L << (f.bits - 1));
    size_t off = 0;
    for (size_t i = 0; i < pcm.size() && off < 10; i++) {
        if (fabs((double)pcm[i] - (double)expected[i]) > step / 2) {
            ADD_FAILURE() << f.name << " sample " << i << ": " << pcm[i] << " for " << expected[i];
            off++;
        }
    }
}

// Wine's decoders hand out the codec's priming block first (GStreamer's libav WMA), and its
// content varies from one opening to the next; everything after it must come again, exactly
// where the codec is deterministic.
TEST_P(SystemDecodes, TheSameFramesAgainAfterRewind)
{
    const SystemFixture &f = std::get<0>(GetParam());
    std::unique_ptr<Decoder> d(Open());
    ASSERT_TRUE(d);
    std::vector<float> first = DecodeAll(*d);
    ASSERT_TRUE(d->Rewind());
    std::vector<float> again = DecodeAll(*d);
    ASSERT_EQ(first.size(), again.size());
    size_t skip = (size_t)f.settle * d->Channels();
    ASSERT_GT(first.size(), 2 * skip);
    float most = 0;
    for (size_t i = skip; i < first.size(); i++)
        most = fabsf(first[i] - again[i]) > most ? fabsf(first[i] - again[i]) : most;
    EXPECT_LE(most, f.noise) << f.name;
}

INSTANTIATE_TEST_SUITE_P(System, SystemDecodes,
                         ::testing::Combine(::testing::ValuesIn(kSystem),
                                            ::testing::Values(Route::Path, Route::RelativePath, Route::Memory)),
                         [](const ::testing::TestParamInfo<std::tuple<SystemFixture, Route>> &info) {
                             std::string n = std::get<0>(info.param).name;
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             Route r = std::get<1>(info.param);
                             return n + (r == Route::Path ? "_path" : r == Route::RelativePath ? "_relative" : "_memory");
                         });

// 5.1 Vorbis is the system's to decode: every channel keeps its own tone, in WAVE order
// (FL FR FC LFE BL BR), whatever order the codec stores them in.
TEST(SystemVorbis, SurroundKeepsEachChannelsTone)
{
    std::vector<uint8_t> ogg = ReadFixture("vorbis6.ogg");
    ASSERT_FALSE(ogg.empty());
    MemorySource src(ogg.data(), ogg.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d);
    ASSERT_EQ(6, d->Channels());
    EXPECT_EQ(48000, d->SampleRate());
    std::vector<float> pcm = DecodeAll(*d);
    EXPECT_NEAR(24000, (long)(pcm.size() / 6), 2048);
    const double tones[6] = {300, 400, 500, 100, 600, 700};
    for (int ch = 0; ch < 6; ch++)
        EXPECT_NEAR(tones[ch], ToneFrequency(pcm, 6, ch, 48000), tones[ch] * 0.01) << "channel " << ch;
}

// The ASF header object's GUID, which starts every WMA file.
const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

TEST(WmaTruncated, CutFileDecodesWhatIsLeft)
{
    std::vector<uint8_t> wma = ReadFixture("a440.wma");
    wma.resize(wma.size() / 2);
    MemorySource src(wma.data(), wma.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d);
    long frames = (long)(DecodeAll(*d).size() / 2);
    EXPECT_GT(frames, 44100 / 10);
    EXPECT_LT(frames, 44100 * 9 / 10);
}

TEST(WmaCorrupt, GivesNoDecoder)
{
    std::vector<uint8_t> wma = ReadFixture("a440.wma");
    ASSERT_GT(wma.size(), 4096u);
    ASSERT_EQ(0, memcmp(wma.data(), kAsfHeader, 16));
    std::vector<std::vector<uint8_t>> cases;
    cases.push_back(std::vector<uint8_t>(wma.begin(), wma.begin() + 100));   // cut inside the header
    std::vector<uint8_t> lying = wma;
    lying[16] = lying[17] = lying[18] = 0xFF;                                 // header claims far more than the file
    lying[19] = 0x7F;
    cases.push_back(lying);
    std::vector<uint8_t> garbage(wma.begin(), wma.begin() + 16);             // the GUID, then noise
    for (int i = 0; i < 8000; i++)
        garbage.push_back((uint8_t)(i * 37 + 11));
    cases.push_back(garbage);
    for (size_t i = 0; i < cases.size(); i++) {
        MemorySource src(cases[i].data(), cases[i].size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        EXPECT_FALSE(d) << "case " << i;
    }
}

}  // namespace
