// The exact lengths the tag reader gives against what the audio library's own decoders play
// of the same files, frame for frame: the LAME trimming of MP3 (with the decoder's 529
// samples), Vorbis granule positions and WAV data sizes; and a Vorbis stream cut from a longer
// one, whose length is near what is played.
#include "bass/FixtureFiles.h"
#include "io/ByteSource.h"
#include "decode/OpenDecoder.h"
#include "TrackInfo.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t DecodedFrames(const std::vector<uint8_t> &data, int &rate)
{
    MemorySource src(data.data(), data.size());
    std::unique_ptr<Decoder> d(OpenDecoder(src, nullptr));
    if (!d)
        return 0;
    rate = d->SampleRate();
    std::vector<float> pcm((size_t)kDecodeChunkFrames * d->Channels());
    uint64_t frames = 0;
    int n;
    while ((n = d->Read(pcm.data(), kDecodeChunkFrames)) > 0)
        frames += (uint64_t)n;
    return frames;
}

TEST(TagReaderLength, ExactLengthsAreWhatTheLibraryPlays)
{
    const char *files[] = {"lame_cbr.mp3", "lame_vbr.mp3", "lame_cbr48.mp3", "lame_vbr48.mp3", "id3v22.mp3",
                           "ape.mp3", "vorbis.ogg", "vorbis48.ogg", "vorbis_pages.ogg", "vorbis_trim.ogg",
                           "wav_info.wav",
                           "wav_id3.wav", "src44.wav"};
    for (const char *name : files) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> data = ReadFixture(name);
        ASSERT_FALSE(data.empty());
        MemorySource tags(data.data(), data.size());
        TrackInfo info;
        ReadTrackInfo(tags, 1252, info);
        ASSERT_TRUE(info.flags & kTrackLengthExact);
        int rate = 0;
        uint64_t played = DecodedFrames(data, rate);
        EXPECT_EQ(info.lengthSamples, played);
        EXPECT_EQ(info.sampleRate, (uint32_t)rate);
    }
}

// A stream cut from a longer one: its granule positions count the frames before the cut, which
// the library does not play. Its length is an estimate: what the first page's packets decode to
// is taken at the next page's frames per packet, and short blocks among them make it less (by
// 448 frames, 10 ms, here); the granules would say 10 s more.
TEST(TagReaderLength, AStreamThatStartsLaterIsWhatTheLibraryPlays)
{
    std::vector<uint8_t> data = ReadFixture("vorbis_later.ogg");
    ASSERT_FALSE(data.empty());
    MemorySource tags(data.data(), data.size());
    TrackInfo info;
    ReadTrackInfo(tags, 1252, info);
    ASSERT_TRUE(info.flags & kTrackLengthKnown);
    EXPECT_FALSE(info.flags & kTrackLengthExact);
    int rate = 0;
    uint64_t played = DecodedFrames(data, rate);
    ASSERT_EQ(44100, rate);
    double playedMs = played * 1000.0 / rate;
    EXPECT_NEAR(playedMs, (double)info.lengthMs, 25.0);
}

}  // namespace
