// Container and frame parsers on their own: the fields they report for generated files and
// for hand-made headers, and the limits they put on sizes that the file states.
#include "FixtureFiles.h"
#include "decode/Mp3Frame.h"
#include "decode/OggPage.h"
#include "decode/RiffWave.h"
#include <gtest/gtest.h>
#include <string.h>

namespace {

TEST(RiffWave, ReportsTheFormatOfExtensibleMultichannelFiles)
{
    std::vector<uint8_t> b = ReadFixture("surround6.wav");
    MemorySource src(b.data(), b.size());
    WaveInfo w;
    ASSERT_TRUE(ParseRiffWave(src, w));
    EXPECT_EQ(1, w.formatTag);  // the subformat of WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(6, w.channels);
    EXPECT_EQ(48000u, w.sampleRate);
    EXPECT_EQ(0x3Fu, w.channelMask);
    EXPECT_EQ(12, w.blockAlign);
    EXPECT_EQ(24000u * 12, w.dataLength);
}

TEST(RiffWave, ClampsADataChunkThatClaimsMoreThanTheFile)
{
    std::vector<uint8_t> b = ReadFixture("pcm16.wav");
    b.resize(44 + 1001);  // header plus 250 frames and a stray byte
    MemorySource src(b.data(), b.size());
    WaveInfo w;
    ASSERT_TRUE(ParseRiffWave(src, w));
    EXPECT_EQ(44u, w.dataOffset);
    EXPECT_EQ(1000u, w.dataLength);
}

TEST(RiffWave, SkipsUnknownChunksAndOddPadding)
{
    std::vector<uint8_t> b = ReadFixture("pcm16.wav");
    // Put a 3-byte "junk" chunk (padded to 4) between fmt and data.
    const uint8_t junk[] = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0};
    b.insert(b.begin() + 36, junk, junk + sizeof junk);
    MemorySource src(b.data(), b.size());
    WaveInfo w;
    ASSERT_TRUE(ParseRiffWave(src, w));
    EXPECT_EQ(44u + sizeof junk, w.dataOffset);
    EXPECT_EQ(44100u * 4, w.dataLength);
}

struct HeaderCase {
    uint8_t h[4];
    bool valid;
    int version, layer, bitrate, rate, channels, frameBytes, samples;
};

TEST(Mp3Header, DecodesAndRejects)
{
    const HeaderCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, true, 1, 3, 128, 44100, 2, 417, 1152},
        {{0xFF, 0xFB, 0x92, 0x64}, true, 1, 3, 128, 44100, 2, 418, 1152},  // padded
        {{0xFF, 0xF3, 0x40, 0xC4}, true, 2, 3, 32, 22050, 1, 104, 576},
        {{0xFF, 0xE3, 0x40, 0xC4}, true, 25, 3, 32, 11025, 1, 208, 576},
        {{0xFF, 0xFD, 0x84, 0x04}, true, 1, 2, 128, 48000, 2, 384, 1152},
        {{0xFF, 0xFF, 0x90, 0x04}, true, 1, 1, 288, 44100, 2, 312, 384},
        {{0xFF, 0xFB, 0x00, 0x64}, false, 0, 0, 0, 0, 0, 0, 0},  // free format
        {{0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0, 0, 0, 0, 0, 0},  // bad bit rate
        {{0xFF, 0xFB, 0x9C, 0x64}, false, 0, 0, 0, 0, 0, 0, 0},  // reserved sample rate
        {{0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0},  // reserved version
        {{0xFF, 0xF9, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0},  // reserved layer
        {{0xFF, 0x7B, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0},  // no sync
        {{0xFF, 0xFB, 0x90, 0x66}, false, 0, 0, 0, 0, 0, 0, 0},  // reserved emphasis
    };
    for (const HeaderCase &c : cases) {
        Mp3Header h;
        bool ok = ParseMp3Header(c.h, h);
        ASSERT_EQ(c.valid, ok) << std::hex << (int)c.h[1] << " " << (int)c.h[2];
        if (!ok)
            continue;
        EXPECT_EQ(c.version, h.version);
        EXPECT_EQ(c.layer, h.layer);
        EXPECT_EQ(c.bitrate, h.bitrate);
        EXPECT_EQ(c.rate, h.sampleRate);
        EXPECT_EQ(c.channels, h.channels);
        EXPECT_EQ(c.frameBytes, h.frameBytes);
        EXPECT_EQ(c.samples, h.samplesPerFrame);
    }
}

TEST(Id3v2, SizeIsSyncsafeAndCountsTheFooter)
{
    const uint8_t plain[10] = {'I', 'D', '3', 3, 0, 0x00, 0x00, 0x00, 0x02, 0x01};
    const uint8_t footer[10] = {'I', 'D', '3', 4, 0, 0x10, 0x00, 0x00, 0x01, 0x00};
    const uint8_t notSyncsafe[10] = {'I', 'D', '3', 3, 0, 0, 0x00, 0x00, 0x80, 0x00};
    EXPECT_EQ(10u + 257, Id3v2TagSize(plain, 10));
    EXPECT_EQ(10u + 128 + 10, Id3v2TagSize(footer, 10));
    EXPECT_EQ(0u, Id3v2TagSize(notSyncsafe, 10));
    EXPECT_EQ(0u, Id3v2TagSize(plain, 9));
}

// The frames the scanner walks from the probed stream's first one to where it ends.
int ScannedFrames(ByteSource &src, const Mp3StreamInfo &info)
{
    Mp3FrameScanner scan(src, info.first, info.audioStart);
    uint64_t at;
    Mp3Header h;
    int frames = 0;
    while (scan.Next(at, h))
        frames++;
    return frames;
}

TEST(Mp3Probe, FindsTheLameHeaderAndSkipsTags)
{
    struct Case { const char *name; bool info; } cases[] = {
        {"cbr128.mp3", true}, {"vbr.mp3", true}, {"id3v2.mp3", true}, {"noxing.mp3", false}};
    for (const auto &c : cases) {
        std::vector<uint8_t> b = ReadFixture(c.name);
        MemorySource src(b.data(), b.size());
        Mp3StreamInfo info;
        ASSERT_TRUE(ProbeMp3(src, info)) << c.name;
        EXPECT_EQ(c.info, info.info.present) << c.name;
        EXPECT_EQ(44100, info.first.sampleRate);
        if (c.info) {
            EXPECT_EQ(576, info.info.encoderDelay) << c.name;
            EXPECT_GT(info.info.frames, 35u) << c.name;
        }
        // The scanner then walks to the end without leaving the stream.
        int frames = ScannedFrames(src, info);
        EXPECT_NEAR(40, frames, 3) << c.name;
        if (c.info) {
            EXPECT_EQ(info.info.frames, (uint32_t)frames) << c.name;
        }
    }
}

// Frames, then something between them, then the same frames again: junk of up to a megabyte is
// skipped, more ends the stream there (rather than keep the decoder scanning for seconds), as
// does a long run of empty ID3v2 tags, and an ID3v2 tag of any size between joined files is
// skipped whole.
TEST(Mp3Frame, TheScannerEndsAtAMegabyteOfJunkAndSkipsTagsBetweenFrames)
{
    std::vector<uint8_t> mp3 = ReadFixture("cbr128.mp3");
    auto junk = [](size_t n) {
        std::vector<uint8_t> j(n);
        uint32_t x = 12345;
        for (uint8_t &v : j)
            v = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
        return j;
    };
    std::vector<uint8_t> tag(10 + (2u << 20), 0);
    memcpy(tag.data(), "ID3\x03\x00\x00", 6);
    uint32_t body = 2u << 20;
    for (int i = 0; i < 4; i++)
        tag[9 - i] = (uint8_t)((body >> (7 * i)) & 0x7F);
    std::vector<uint8_t> emptyTags;
    for (int i = 0; i < (2 << 20) / 10; i++)
        emptyTags.insert(emptyTags.end(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
    // Counted in copies of the file's frames, less the frame right before junk (no frame after it
    // confirms it), plus the second copy's info frame, a frame of the same stream to the scanner.
    struct Case { const char *what; std::vector<uint8_t> between; int copies, extra; } cases[] = {
        {"200 KB of junk", junk(200 << 10), 2, 0},
        {"2 MB of junk", junk(2 << 20), 1, -1},
        {"a 2 MB tag", tag, 2, 1},
        {"2 MB of empty tags", emptyTags, 1, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = mp3;
        b.insert(b.end(), c.between.begin(), c.between.end());
        b.insert(b.end(), mp3.begin(), mp3.end());
        MemorySource src(b.data(), b.size());
        Mp3StreamInfo info;
        ASSERT_TRUE(ProbeMp3(src, info));
        EXPECT_EQ(c.copies * (int)info.info.frames + c.extra, ScannedFrames(src, info)) << c.what;
    }
}

TEST(OggPage, ChecksTheCrcAndTheVorbisHeader)
{
    std::vector<uint8_t> b = ReadFixture("vorbis.ogg");
    OggPage page;
    ASSERT_TRUE(ParseOggPage(b.data(), b.size(), page));
    EXPECT_TRUE(page.headerType & 2);
    EXPECT_GE(CountOggPages(b.data(), b.size()), 3u);
    MemorySource src(b.data(), b.size());
    EXPECT_TRUE(IsOggVorbis(src));
    b[page.headerBytes + 3] ^= 1;
    EXPECT_FALSE(ParseOggPage(b.data(), b.size(), page));
    MemorySource damaged(b.data(), b.size());
    EXPECT_FALSE(IsOggVorbis(damaged));
}

TEST(OggPage, RejectsPagesLongerThanTheBuffer)
{
    std::vector<uint8_t> b = ReadFixture("vorbis.ogg");
    OggPage page;
    ASSERT_TRUE(ParseOggPage(b.data(), b.size(), page));
    size_t whole = page.headerBytes + page.bodyBytes;
    EXPECT_FALSE(ParseOggPage(b.data(), whole - 1, page));
    EXPECT_FALSE(ParseOggPage(b.data(), 26, page));
}

// The header check reads the header pages in file order, as the decoder does: another stream's
// page or an empty page among them refuses the stream, and it sizes the decoder's arena.
TEST(OggPage, VorbisHeadersAreCheckedAsTheDecoderReadsThem)
{
    std::vector<uint8_t> b = ReadFixture("vorbis.ogg");
    VorbisHeaderInfo info;
    ASSERT_TRUE(CheckVorbisHeaders(b.data(), b.size(), info));
    EXPECT_GT(info.arenaBytes, 64u * 1024);
    EXPECT_LT(info.arenaBytes, 1024u * 1024);
    EXPECT_EQ(b[14] | (b[15] << 8) | (b[16] << 16) | ((uint32_t)b[17] << 24), info.serial);
    OggPage first;
    ASSERT_TRUE(ParseOggPage(b.data(), b.size(), first));
    size_t idEnd = first.headerBytes + first.bodyBytes;
    // A page without segments: the decoder would take the previous page's lacing for it.
    std::vector<uint8_t> empty(b.begin(), b.begin() + idEnd);
    empty.insert(empty.end(), b.begin(), b.begin() + 27);
    empty[idEnd + 5] = 0;
    empty[idEnd + 26] = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < 27; i++) {
        crc ^= (uint32_t)((i >= 22 && i < 26) ? 0 : empty[idEnd + i]) << 24;
        for (int k = 0; k < 8; k++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; i++)
        empty[idEnd + 22 + i] = (uint8_t)(crc >> (8 * i));
    ASSERT_TRUE(ParseOggPage(empty.data() + idEnd, 27, first));
    empty.insert(empty.end(), b.begin() + idEnd, b.end());
    EXPECT_FALSE(CheckVorbisHeaders(empty.data(), empty.size(), info));
    for (const char *name : {"hostile/vorbis-codebook-overflow.ogg", "hostile/vorbis-foreign-comment-long.ogg"}) {
        std::vector<uint8_t> h = ReadFixture(name);
        ASSERT_FALSE(h.empty()) << name;
        EXPECT_FALSE(CheckVorbisHeaders(h.data(), h.size(), info)) << name;
    }
}

}  // namespace
