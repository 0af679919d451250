// WMA through the system's Media Foundation source reader: from a file by its path and from
// memory, at the right length, rate, layout and pitch, again after a rewind, picked by content
// rather than by name; damaged ASF gives no decoder. 5.1 Vorbis goes the same way.
#include "FixtureFiles.h"
#include "ByteSource.h"
#include "Decoder.h"
#include "FileSource.h"
#include "OpenDecoder.h"
#include <windows.h>
#include <gtest/gtest.h>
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

struct WmaFixture {
    const char *name;
    int rate;
    int channels;
    long frames;
    double tone;
};

const WmaFixture kWma[] = {
    {"a440.wma", 44100, 2, 44100, 440},
    {"mono22.wma", 22050, 1, 22050, 660},
    {"wma_content.bin", 44100, 2, 44100, 440},
};

// The encoder's delay and the padding of its last block: WMA blocks are up to 2048 frames.
const long kSlack = 4096;

enum class Route { Path, RelativePath, Memory };

class WmaDecodes : public ::testing::TestWithParam<std::tuple<WmaFixture, Route>> {
protected:
    // Opens the fixture the way the library's callers do: a file with its path, or bytes alone.
    Decoder *Open()
    {
        const WmaFixture &f = std::get<0>(GetParam());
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

TEST_P(WmaDecodes, ToTheSourceLengthRateLayoutAndPitch)
{
    const WmaFixture &f = std::get<0>(GetParam());
    std::unique_ptr<Decoder> d(Open());
    ASSERT_TRUE(d) << f.name;
    EXPECT_EQ(f.rate, d->SampleRate());
    ASSERT_EQ(f.channels, d->Channels());
    std::vector<float> pcm = DecodeAll(*d);
    long frames = (long)(pcm.size() / f.channels);
    EXPECT_GE(frames, f.frames - kSlack) << f.name;
    EXPECT_LE(frames, f.frames + kSlack) << f.name;
    for (int ch = 0; ch < f.channels; ch++) {
        EXPECT_NEAR(f.tone, ToneFrequency(pcm, f.channels, ch, f.rate), f.tone * 0.01) << f.name << " channel " << ch;
        EXPECT_NEAR(0.354, Rms(pcm, f.channels, ch), 0.05) << f.name << " channel " << ch;
    }
}

// Wine's decoder (GStreamer's libav WMA) hands out the codec's priming block first, and its
// content varies from one opening to the next; everything after it must come again exactly.
TEST_P(WmaDecodes, TheSameFramesAgainAfterRewind)
{
    std::unique_ptr<Decoder> d(Open());
    ASSERT_TRUE(d);
    std::vector<float> first = DecodeAll(*d);
    ASSERT_TRUE(d->Rewind());
    std::vector<float> again = DecodeAll(*d);
    ASSERT_EQ(first.size(), again.size());
    size_t skip = (size_t)kSlack * d->Channels();
    ASSERT_GT(first.size(), 2 * skip);
    EXPECT_TRUE(memcmp(first.data() + skip, again.data() + skip, (first.size() - skip) * sizeof(float)) == 0);
}

INSTANTIATE_TEST_SUITE_P(Wma, WmaDecodes,
                         ::testing::Combine(::testing::ValuesIn(kWma),
                                            ::testing::Values(Route::Path, Route::RelativePath, Route::Memory)),
                         [](const ::testing::TestParamInfo<std::tuple<WmaFixture, Route>> &info) {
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
