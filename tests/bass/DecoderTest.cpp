// Decoders on generated files: every WAV sample format, MP3 through the system codec and Ogg
// Vorbis decode to the right length, rate, layout and pitch, start again after a rewind, and
// hostile or truncated content gives no decoder or a shorter sound, never a crash; Ogg pages of
// other streams are left out, and an Ogg stream starts where its granule positions say.
#include "FixtureFiles.h"
#include "io/ByteSource.h"
#include "decode/Decoder.h"
#include "decode/OpenDecoder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <windows.h>
#include <memory>
#include <string>
#include <string.h>

namespace {

std::vector<float> DecodeAll(Decoder &d, size_t limitFrames = 10 * 48000)
{
    std::vector<float> all;
    std::vector<float> chunk((size_t)kDecodeChunkFrames * d.Channels());
    size_t frames = 0;
    for (;;) {
        int n = d.Read(chunk.data(), kDecodeChunkFrames);
        if (n <= 0 || frames > limitFrames)
            break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + (size_t)n * d.Channels());
        frames += n;
    }
    return all;
}

struct Fixture {
    const char *name;
    int rate;
    int channels;
    long frames;     // length of the source sound
    long slackLow;   // allowed shortfall
    long slackHigh;  // allowed excess
    double tone;
    const double *channelTones;  // per channel, when they differ
};

const double kSurroundTones[8] = {300, 400, 500, 100, 600, 700, 800, 900};

// MP3 without a LAME header keeps the encoder's delay and the padding of its last frame.
const Fixture kFixtures[] = {
    {"pcm16.wav", 44100, 2, 44100, 0, 0, 440, nullptr},
    {"pcm8_mono.wav", 22050, 1, 22050, 0, 0, 440, nullptr},
    {"pcm24.wav", 48000, 2, 48000, 0, 0, 440, nullptr},
    {"pcm32.wav", 44100, 2, 44100, 0, 0, 440, nullptr},
    {"float32.wav", 44100, 2, 44100, 0, 0, 440, nullptr},
    {"float64_mono.wav", 44100, 1, 22050, 0, 0, 440, nullptr},
    {"surround6.wav", 48000, 6, 24000, 0, 0, 0, kSurroundTones},
    {"pcm16_96k.wav", 96000, 2, 48000, 0, 0, 1000, nullptr},
    {"cbr128.mp3", 44100, 2, 44100, 0, 0, 660, nullptr},
    {"vbr.mp3", 44100, 2, 44100, 0, 0, 660, nullptr},
    {"mpeg2_mono.mp3", 22050, 1, 22050, 0, 3 * 576, 660, nullptr},  // frames too small for a LAME header
    {"id3v2.mp3", 44100, 2, 44100, 0, 0, 660, nullptr},
    {"id3v1.mp3", 44100, 2, 44100, 0, 0, 660, nullptr},
    {"noxing.mp3", 44100, 2, 44100, 0, 3 * 1152, 660, nullptr},
    {"vorbis.ogg", 44100, 2, 44100, 0, 0, 660, nullptr},
    {"vorbis_mono22.ogg", 22050, 1, 22050, 0, 0, 660, nullptr},
    {"vorbis8.ogg", 48000, 8, 24000, 0, 0, 0, kSurroundTones},
};

class DecodesFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(DecodesFixture, ToTheSourceLengthRateLayoutAndPitch)
{
    const Fixture &f = GetParam();
    std::vector<uint8_t> bytes = ReadFixture(f.name);
    ASSERT_FALSE(bytes.empty()) << f.name;
    MemorySource src(bytes.data(), bytes.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d) << f.name;
    EXPECT_EQ(f.rate, d->SampleRate());
    EXPECT_EQ(f.channels, d->Channels());
    std::vector<float> pcm = DecodeAll(*d);
    long frames = (long)(pcm.size() / f.channels);
    EXPECT_GE(frames, f.frames - f.slackLow) << f.name;
    EXPECT_LE(frames, f.frames + f.slackHigh) << f.name;
    for (int ch = 0; ch < f.channels; ch++) {
        double tone = f.channelTones ? f.channelTones[ch] : f.tone;
        EXPECT_NEAR(tone, ToneFrequency(pcm, f.channels, ch, f.rate), tone * 0.01) << f.name << " channel " << ch;
        EXPECT_NEAR(0.354, Rms(pcm, f.channels, ch), 0.04) << f.name << " channel " << ch;
    }
}

TEST_P(DecodesFixture, TheSameFramesAgainAfterRewind)
{
    const Fixture &f = GetParam();
    std::vector<uint8_t> bytes = ReadFixture(f.name);
    MemorySource src(bytes.data(), bytes.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d) << f.name;
    std::vector<float> first = DecodeAll(*d);
    ASSERT_TRUE(d->Rewind());
    std::vector<float> again = DecodeAll(*d);
    ASSERT_EQ(first.size(), again.size()) << f.name;
    EXPECT_TRUE(memcmp(first.data(), again.data(), first.size() * sizeof(float)) == 0) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodesFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &info) {
                             std::string n = info.param.name;
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return n;
                         });

// Every encoder's file decodes to exactly the frames of its source, at the source's own place:
// the encoder's delay and padding (MP3, from the LAME tag that lame and ffmpeg write) and the
// granule positions (Ogg) are honoured, so consecutive tracks can join sample for sample.
struct Exact {
    const char *name;
    const char *source;
};

const Exact kExact[] = {
    {"exact44_lame_cbr.mp3", "exact44.wav"},   {"exact44_lame_vbr.mp3", "exact44.wav"},
    {"exact44_ffmpeg_cbr.mp3", "exact44.wav"}, {"exact44_ffmpeg_vbr.mp3", "exact44.wav"},
    {"exact48_lame_cbr.mp3", "exact48.wav"},   {"exact48_lame_vbr.mp3", "exact48.wav"},
    {"exact48_ffmpeg_cbr.mp3", "exact48.wav"}, {"exact48_ffmpeg_vbr.mp3", "exact48.wav"},
    {"exact44.ogg", "exact44.wav"},            {"exact48.ogg", "exact48.wav"},
};

std::vector<float> DecodeFixture(const char *name, int *rate)
{
    std::vector<uint8_t> bytes = ReadFixture(name);
    MemorySource src(bytes.data(), bytes.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    if (!d)
        return std::vector<float>();
    *rate = d->SampleRate();
    return DecodeAll(*d);
}

// Mean squared difference of the left channels when b is shifted by lag frames.
double Difference(const std::vector<float> &a, const std::vector<float> &b, int lag)
{
    double sum = 0;
    long n = 0;
    for (long i = 2000; i + 2000 < (long)a.size() / 2; i++) {
        long j = i + lag;
        double e = a[2 * i] - b[2 * j];
        sum += e * e;
        n++;
    }
    return n ? sum / n : 1e9;
}

// Stereo pcm is exactly source's frames: as many, and in place (no shift matches better than
// none, and the difference is the codec's own noise).
void ExpectSourceInPlace(const std::vector<float> &source, const std::vector<float> &pcm, const char *name)
{
    EXPECT_EQ(source.size() / 2, pcm.size() / 2) << name;
    if (source.size() != pcm.size())
        return;
    double at = Difference(source, pcm, 0);
    for (int lag = -3; lag <= 3; lag++) {
        if (lag != 0) {
            EXPECT_LT(at, Difference(source, pcm, lag)) << name << " shifted by " << lag;
        }
    }
    EXPECT_LT(at, 1e-3) << name;
}

TEST(DecoderExactLength, EveryEncoderGivesTheSourceFramesInPlace)
{
    for (const Exact &c : kExact) {
        int rate = 0, sourceRate = 0;
        std::vector<float> source = DecodeFixture(c.source, &sourceRate);
        std::vector<float> pcm = DecodeFixture(c.name, &rate);
        ASSERT_FALSE(source.empty()) << c.source;
        ASSERT_FALSE(pcm.empty()) << c.name;
        EXPECT_EQ(sourceRate, rate) << c.name;
        ExpectSourceInPlace(source, pcm, c.name);
    }
}

TEST(DecoderKind, ComesFromContentWithJunkBeforeTheFirstFrame)
{
    std::vector<uint8_t> mp3 = ReadFixture("cbr128.mp3");
    std::vector<uint8_t> junk(3000, 0x5A);
    junk[100] = 0xFF;  // a lone sync byte that leads nowhere
    junk[101] = 0xFB;
    junk.insert(junk.end(), mp3.begin(), mp3.end());
    MemorySource src(junk.data(), junk.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d);
    std::vector<float> pcm = DecodeAll(*d);
    EXPECT_NEAR(44100, (double)pcm.size() / 2, 1152 * 2);
    EXPECT_NEAR(660, ToneFrequency(pcm, 2, 0, 44100), 7);
}

TEST(DecoderKind, MpegAudioInsideRiffWaveGoesToTheMp3Decoder)
{
    std::vector<uint8_t> mp3 = ReadFixture("cbr128.mp3");
    std::vector<uint8_t> w;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back((uint8_t)(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back((uint8_t)v); w.push_back((uint8_t)(v >> 8)); };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    put32((uint32_t)(4 + 8 + 30 + 8 + mp3.size()));
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(30);
    put16(0x55); put16(2); put32(44100); put32(16000); put16(1); put16(0); put16(12);
    put16(1); put32(2); put16(418); put16(1); put16(1393);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put32((uint32_t)mp3.size());
    w.insert(w.end(), mp3.begin(), mp3.end());
    MemorySource src(w.data(), w.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d);
    EXPECT_EQ(44100, d->SampleRate());
    std::vector<float> pcm = DecodeAll(*d);
    EXPECT_NEAR(660, ToneFrequency(pcm, 2, 0, 44100), 7);
}

struct Truncation {
    const char *name;
    long fullFrames;
    double keep;
};

TEST(DecoderTruncated, CutFilesDecodeWhatIsLeft)
{
    // The Ogg file is cut later: its first 4 KB are the codec's set-up headers.
    const Truncation cases[] = {{"pcm16.wav", 44100, 0.5}, {"cbr128.mp3", 44100, 0.5}, {"vorbis.ogg", 44100, 0.8}};
    for (const Truncation &c : cases) {
        std::vector<uint8_t> bytes = ReadFixture(c.name);
        bytes.resize((size_t)(bytes.size() * c.keep));
        MemorySource src(bytes.data(), bytes.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        ASSERT_TRUE(d) << c.name;
        long frames = (long)(DecodeAll(*d).size() / 2);
        EXPECT_GT(frames, c.fullFrames / 10) << c.name;
        EXPECT_LT(frames, c.fullFrames * 9 / 10) << c.name;
    }
}

std::vector<uint8_t> Bytes(const char *s, size_t n) { return std::vector<uint8_t>(s, s + n); }

TEST(DecoderCorrupt, GivesNoDecoder)
{
    std::vector<uint8_t> wav = ReadFixture("pcm16.wav");
    std::vector<uint8_t> ogg = ReadFixture("vorbis.ogg");
    std::vector<std::vector<uint8_t>> cases;
    cases.push_back(Bytes("hello, this is no sound at all\n", 31));
    cases.push_back(std::vector<uint8_t>(5000, 0));
    cases.push_back(std::vector<uint8_t>(wav.begin(), wav.begin() + 30));     // header cut inside fmt
    std::vector<uint8_t> noChannels = wav;
    noChannels[22] = noChannels[23] = 0;
    cases.push_back(noChannels);
    std::vector<uint8_t> hugeFmt = wav;
    hugeFmt[16] = hugeFmt[17] = hugeFmt[18] = hugeFmt[19] = 0xFF;             // fmt chunk claims 4 GB
    cases.push_back(hugeFmt);
    std::vector<uint8_t> badAlign = wav;
    badAlign[32] = 3;                                                          // block align 3 for 16-bit stereo
    cases.push_back(badAlign);
    std::vector<uint8_t> badCrc = ogg;
    badCrc[40] ^= 0xFF;                                                        // inside the first page
    cases.push_back(badCrc);
    std::vector<uint8_t> onlyId3 = Bytes("ID3\x03\x00\x00\x00\x00\x10\x00", 10);
    onlyId3.resize(10 + 0x800, 0);
    cases.push_back(onlyId3);
    std::vector<uint8_t> lonelyFrame = Bytes("\xFF\xFB\x90\x64", 4);          // one header, then nothing that follows
    lonelyFrame.resize(2000, 0x11);
    cases.push_back(lonelyFrame);
    for (size_t i = 0; i < cases.size(); i++) {
        MemorySource src(cases[i].data(), cases[i].size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        EXPECT_FALSE(d) << "case " << i;
    }
}

// Ogg's page checksum, so a test can alter a page and keep it valid.
uint32_t OggCrc(const uint8_t *p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= (uint32_t)((i >= 22 && i < 26) ? 0 : p[i]) << 24;
        for (int k = 0; k < 8; k++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The comment header states its own list length; one that claims billions of comments must be
// refused before the Vorbis decoder sizes its tables from it.
TEST(DecoderCorrupt, VorbisCommentCountBeyondItsPacketGivesNoDecoder)
{
    std::vector<uint8_t> ogg = ReadFixture("vorbis.ogg");
    size_t page2 = 27 + ogg[26] + 30;  // the first page holds only the 30-byte identification header
    ASSERT_EQ(0, memcmp(&ogg[page2], "OggS", 4));
    size_t body = page2 + 27 + ogg[page2 + 26];
    ASSERT_EQ(0, memcmp(&ogg[body], "\x03vorbis", 7));
    uint32_t vendor = ogg[body + 7] | (ogg[body + 8] << 8) | (ogg[body + 9] << 16) | ((uint32_t)ogg[body + 10] << 24);
    size_t count = body + 11 + vendor;
    ogg[count] = ogg[count + 1] = ogg[count + 2] = 0xFF;
    ogg[count + 3] = 0x3F;
    size_t pageEnd = body;
    for (int i = 0; i < ogg[page2 + 26]; i++)
        pageEnd += ogg[page2 + 27 + i];
    uint32_t crc = OggCrc(&ogg[page2], pageEnd - page2);
    for (int i = 0; i < 4; i++)
        ogg[page2 + 22 + i] = (uint8_t)(crc >> (8 * i));
    MemorySource src(ogg.data(), ogg.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    EXPECT_FALSE(d);
}

// An Ogg file split into its pages, so a test can reorder, copy or relabel them.
typedef std::vector<uint8_t> Page;

std::vector<Page> OggPages(const std::vector<uint8_t> &b)
{
    std::vector<Page> pages;
    size_t pos = 0;
    while (pos + 27 <= b.size() && b.size() - pos >= 27u + b[pos + 26]) {
        size_t len = 27 + b[pos + 26];
        for (int i = 0; i < b[pos + 26]; i++)
            len += b[pos + 27 + i];
        if (len > b.size() - pos)
            break;
        pages.emplace_back(b.begin() + pos, b.begin() + pos + len);
        pos += len;
    }
    return pages;
}

std::vector<uint8_t> Join(const std::vector<Page> &pages)
{
    std::vector<uint8_t> b;
    for (const Page &p : pages)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// The same page under another serial number, with its checksum made valid again.
Page WithSerial(Page p, uint32_t serial)
{
    for (int i = 0; i < 4; i++)
        p[14 + i] = (uint8_t)(serial >> (8 * i));
    uint32_t crc = OggCrc(p.data(), p.size());
    for (int i = 0; i < 4; i++)
        p[22 + i] = (uint8_t)(crc >> (8 * i));
    return p;
}

uint32_t SerialOf(const Page &p) { return p[14] | (p[15] << 8) | (p[16] << 16) | ((uint32_t)p[17] << 24); }

// Index of the first page that carries audio: the header pages of oggenc's files have granule 0.
size_t FirstAudioPage(const std::vector<Page> &pages)
{
    size_t i = 1;
    while (i < pages.size() && std::all_of(pages[i].begin() + 6, pages[i].begin() + 14, [](uint8_t v) { return v == 0; }))
        i++;
    return i;
}

// Ogg Vorbis starts where its granule positions say: a first audio page whose position is below
// what its packets decode to drops that many frames at the start (the whole page when it is 0,
// and also where the page ends on a long block before a short one, whose frames past its centre
// the decoder returns with it); one above starts later, so nothing is dropped, nor where only
// the low 32 bits of the position are below. A negative position would drop more than the page
// holds: malformed, so the stream plays from its first frame. The end stays on the last page's
// position throughout, and a rewind gives the same frames again. The files are oggenc's with
// the positions moved (make-fixtures.sh).
TEST(DecoderOgg, StartsWhereTheGranulePositionsSay)
{
    const long kFirstPage = -1;  // all the frames of the untouched file's first audio page
    struct Start {
        const char *name;
        const char *source;
        long dropped;
    } const cases[] = {
        {"start44_trim1000.ogg", "start44.wav", 1000},
        {"start48_trim1000.ogg", "start48.wav", 1000},
        {"start48_trim1000_long_short.ogg", "start48.wav", 1000},
        {"start44_trim_page.ogg", "start44.wav", kFirstPage},
        {"start44_later.ogg", "start44.wav", 0},
        {"start44_later_wrap.ogg", "start44.wav", 0},
        {"start44_negative.ogg", "start44.wav", 0},
    };
    std::vector<Page> untouched = OggPages(ReadFixture("start44.ogg"));
    size_t audio = FirstAudioPage(untouched);
    ASSERT_LT(audio + 1, untouched.size());  // a stream of several pages
    uint64_t firstGranule = 0;
    memcpy(&firstGranule, &untouched[audio][6], 8);
    for (const Start &c : cases) {
        int sourceRate = 0;
        std::vector<float> source = DecodeFixture(c.source, &sourceRate);
        size_t dropped = c.dropped == kFirstPage ? (size_t)firstGranule : (size_t)c.dropped;
        ASSERT_LT(dropped * 2, source.size()) << c.name;
        source.erase(source.begin(), source.begin() + dropped * 2);

        std::vector<uint8_t> bytes = ReadFixture(c.name);
        MemorySource src(bytes.data(), bytes.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(sourceRate, d->SampleRate()) << c.name;
        std::vector<float> pcm = DecodeAll(*d);
        ExpectSourceInPlace(source, pcm, c.name);
        ASSERT_TRUE(d->Rewind()) << c.name;
        EXPECT_TRUE(pcm == DecodeAll(*d)) << c.name << " after a rewind";
    }
}

// Crafted Ogg Vorbis files (made by hostile/make-hostile.py) on which the decoder once wrote
// outside its memory, crashed or overflowed an int: a set-up header whose table size wraps 32
// bits, a comment header on a page of another stream whose vendor length runs past any buffer or
// is negative, a floor book without codes, a residue book without dimensions, a lookup table
// whose count overflows, a 31-bit code in a small book.
const char *const kHostileVorbis[] = {
    "hostile/vorbis-codebook-overflow.ogg",
    "hostile/vorbis-foreign-comment-long.ogg",
    "hostile/vorbis-foreign-comment-negative.ogg",
    "hostile/vorbis-empty-floor-book.ogg",
    "hostile/vorbis-zero-dimension-book.ogg",
    "hostile/vorbis-lookup1-overflow.ogg",
    "hostile/vorbis-long-code.ogg",
};

TEST(DecoderHostile, CraftedVorbisHeadersGiveNoDecoder)
{
    for (const char *name : kHostileVorbis) {
        std::vector<uint8_t> b = ReadFixture(name);
        ASSERT_FALSE(b.empty()) << name;
        MemorySource src(b.data(), b.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        EXPECT_FALSE(d) << name;
    }
}

// Without the other stream's page between its headers the same file is a playable stream:
// that page alone is why it is refused.
TEST(DecoderHostile, TheForeignHeaderPageAloneIsRefused)
{
    std::vector<Page> pages = OggPages(ReadFixture("hostile/vorbis-foreign-comment-long.ogg"));
    ASSERT_GT(pages.size(), 3u);
    ASSERT_NE(SerialOf(pages[0]), SerialOf(pages[1]));
    pages.erase(pages.begin() + 1);
    std::vector<uint8_t> b = Join(pages);
    MemorySource src(b.data(), b.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d);
    EXPECT_EQ(8000, d->SampleRate());
    EXPECT_GT(DecodeAll(*d).size(), 7000u);
}

// Every file of the hostile folder, including ones other tests add there, is refused or decodes
// to its end.
TEST(DecoderHostile, EveryHostileFileIsRefusedOrDecodesToItsEnd)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("fixtures\\hostile\\*", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    int files = 0;
    do {
        std::string name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string ext = name.substr(name.find_last_of('.') + 1);
        if (ext == "py" || ext == "sh" || ext == "md" || ext == "txt")
            continue;
        std::vector<uint8_t> b = ReadFixture(("hostile/" + name).c_str());
        MemorySource src(b.data(), b.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        if (d)
            DecodeAll(*d);
        files++;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    EXPECT_GE(files, 3);
}

// Multiplexed: another stream's pages between the audio pages are skipped, not decoded as
// Vorbis packets made for another set-up.
TEST(DecoderOgg, PagesOfAnotherStreamAfterTheHeadersAreSkipped)
{
    std::vector<Page> pages = OggPages(ReadFixture("vorbis.ogg"));
    size_t audio = FirstAudioPage(pages);
    ASSERT_LT(audio, pages.size());
    std::vector<Page> mixed(pages.begin(), pages.begin() + audio);
    for (size_t i = audio; i < pages.size(); i++) {
        mixed.push_back(WithSerial(pages[i], SerialOf(pages[0]) ^ 0x5A5A));
        mixed.push_back(pages[i]);
    }
    mixed.push_back(WithSerial(pages[audio], SerialOf(pages[0]) ^ 0x5A5A));
    std::vector<uint8_t> b = Join(mixed);
    MemorySource src(b.data(), b.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    ASSERT_TRUE(d);
    std::vector<float> pcm = DecodeAll(*d);
    EXPECT_EQ(44100u, pcm.size() / 2);
    EXPECT_NEAR(660, ToneFrequency(pcm, 2, 0, 44100), 7);
}

// A download cut short inside the last page plays the whole packets before the cut, sample for
// sample as in the whole file, and nothing of the packet it cuts: decoded, that packet's
// missing bytes would count as zero bits and its frames would be noise. Also a last page that
// holds a packet which never ends (its lacing runs on past the page), cut inside that packet:
// the packet before it ends the stream at the page's granule, and nothing is decoded after it.
TEST(DecoderTruncated, ACutLastPagePlaysItsWholePackets)
{
    std::vector<uint8_t> whole = ReadFixture("vorbis.ogg");
    std::vector<float> full;
    {
        MemorySource src(whole.data(), whole.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        ASSERT_TRUE(d);
        full = DecodeAll(*d);
    }
    std::vector<Page> pages = OggPages(whole);
    ASSERT_GE(pages.size(), 3u);
    const Page &last = pages.back();
    ASSERT_TRUE(last[5] & 4);
    const int segments = last[26];
    ASSERT_GE(segments, 2);
    ASSERT_LT(last[27 + segments - 1], 255);

    for (bool unfinished : {false, true}) {
        Page cutPage = last;
        size_t keep = cutPage.size() - 1;  // inside its last packet
        if (unfinished) {
            // Three more lacing values of 255 and the bytes of the first of them.
            cutPage.insert(cutPage.begin() + 27 + segments, 3, 255);
            cutPage[26] = (uint8_t)(segments + 3);
            cutPage.insert(cutPage.end(), 255, 0x2A);
            uint32_t crc = OggCrc(cutPage.data(), cutPage.size());
            for (int i = 0; i < 4; i++)
                cutPage[22 + i] = (uint8_t)(crc >> (8 * i));
            keep = cutPage.size() - 100;
        }
        cutPage.resize(keep);
        std::vector<Page> cut(pages.begin(), pages.end() - 1);
        cut.push_back(cutPage);
        std::vector<uint8_t> b = Join(cut);
        MemorySource src(b.data(), b.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        ASSERT_TRUE(d) << unfinished;
        std::vector<float> pcm = DecodeAll(*d);
        const size_t frames = pcm.size() / 2;
        if (unfinished)
            EXPECT_EQ(full.size() / 2, frames);
        else
            EXPECT_LT(frames, full.size() / 2);
        EXPECT_GE(frames + 2048, full.size() / 2) << unfinished;  // at most the cut packet's frames go
        ASSERT_LE(pcm.size(), full.size()) << unfinished;
        size_t differ = 0;
        for (size_t i = 0; i < pcm.size(); i++)
            differ += pcm[i] != full[i];
        EXPECT_EQ(0u, differ) << unfinished;
    }
}

// Chained: the first link plays, under its own set-up; the next link, whose set-up the decoder
// would not take up, is not played as garbage, whether its serial differs or repeats.
TEST(DecoderOgg, AChainedFilePlaysItsFirstLink)
{
    std::vector<Page> first = OggPages(ReadFixture("vorbis.ogg"));
    std::vector<Page> second = OggPages(ReadFixture("vorbis_mono22.ogg"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    for (uint32_t serial : {SerialOf(first[0]) + 1, SerialOf(first[0])}) {
        std::vector<Page> chain = first;
        for (const Page &p : second)
            chain.push_back(WithSerial(p, serial));
        std::vector<uint8_t> b = Join(chain);
        MemorySource src(b.data(), b.size());
        std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
        ASSERT_TRUE(d);
        std::vector<float> pcm = DecodeAll(*d);
        EXPECT_EQ(44100u, pcm.size() / 2) << serial;
    }
}

}  // namespace
