// The tag reader against files made by real taggers and encoders (make-fixtures.sh) and
// crafted ones (crafted.py), read through the file source as the library reads them: one
// table of texts and lengths, the Shift-JIS rule under code pages 932 and 1252, and the
// hostile files, which must give a clean record while reading little of the file.
#include "TagFileSource.h"
#include "TrackInfo.h"
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>

namespace {

const double kNoLength = -1;      // the record must say it knows no length
const double kFromFrames = -2;    // every frame's samples: the count made by crafted.py frames
const double k44 = 30001 * 1000.0 / 44100;  // the sources' true lengths
const double k48 = 31000 * 1000.0 / 48000;
const double k44WmaFrames = 30720 * 1000.0 / 44100;

struct Case {
    const char *file;
    unsigned codePage;
    TrackFormat format;
    // UTF-8; "" for a field the file must not fill, nullptr for one not looked at.
    const char *title, *artist, *album, *albumArtist, *track, *year;
    double lengthMs;
    double toleranceMs;
    uint64_t exactSamples;  // 0 when the record need not say the length is exact
};

const Case kCases[] = {
    // MP3 from lame: its ID3v2.3 tag; CBR and VBR lengths from the LAME header, exact.
    {"lame_cbr.mp3", 1252, kTrackFormatMp3, "Lame Title", "Lame Artist", "Lame Album", "", "3", "2003", k44, 1, 30001},
    {"lame_vbr.mp3", 1252, kTrackFormatMp3, "Lame VBR", "Lame Artist", "", "", "", "", k44, 1, 30001},
    {"lame_cbr48.mp3", 1252, kTrackFormatMp3, "", "", "", "", "", "", k48, 1, 31000},
    {"lame_vbr48.mp3", 1252, kTrackFormatMp3, "", "", "", "", "", "", k48, 1, 31000},
    {"noinfo_cbr.mp3", 1252, kTrackFormatMp3, "", "", "", "", "", "", kFromFrames, 1, 0},
    // ID3v1, v1.1 (lame) and APEv2 (mutagen) over ID3v1.
    {"id3v1.mp3", 1252, kTrackFormatMp3, "Version One", "V1 Artist", "V1 Album", "", "", "1999", k44, 1, 30001},
    {"id3v11.mp3", 1252, kTrackFormatMp3, "Version One One", "", "", "", "7", "", k44, 1, 30001},
    {"ape.mp3", 1252, kTrackFormatMp3, "APE Title", "APE Artist", "V1 Album", "APE Band", "8", "", k44, 1, 30001},
    // ID3v2 in each text encoding, by id3v2 (Latin-1), mid3v2 (UTF-8), eyeD3 (UTF-16, UTF-16BE).
    {"id3v2_latin1.mp3", 1252, kTrackFormatMp3, "Caf\xc3\xa9 Latin", "Artist L", "Album L", "Band L", "5", "2001", k44, 1, 30001},
    {"id3v2_latin1.mp3", 932, kTrackFormatMp3, "Caf\xc3\xa9 Latin", "Artist L", nullptr, nullptr, nullptr, nullptr, k44, 1, 0},
    {"mid3v2_utf8.mp3", 1252, kTrackFormatMp3, "タイトル UTF-8", "アーティスト", "アルバム", "バンド", "11", "2004", k44, 1, 30001},
    {"eyed3_utf16.mp3", 1252, kTrackFormatMp3, "Ünïcödé 𝄞 clef", "UTF16 Artist", "UTF16 Album", "", "02", "", k44, 1, 30001},
    {"eyed3_utf16be.mp3", 1252, kTrackFormatMp3, "Big Endian Ω", "BE Artist", "BE Album", "BE Band", "04", "2010", k44, 1, 30001},
    // Shift-JIS declared as Latin-1: Japanese under 932, Latin-1 (as Windows shows it) under 1252.
    {"sjis_v2.mp3", 932, kTrackFormatMp3, "日本語のタイトル", "歌手", "ｱﾙﾊﾞﾑ", "", "", "", k44, 1, 30001},
    {"sjis_v2.mp3", 1252, kTrackFormatMp3, "“ú–{Œê‚Ìƒ^ƒCƒgƒ‹", "‰ÌŽè", "±ÙÊÞÑ", "", "", "", k44, 1, 30001},
    {"sjis_v1.mp3", 932, kTrackFormatMp3, "題名", "歌手名", "", "", "", "", k44, 1, 30001},
    {"sjis_v1.mp3", 1252, kTrackFormatMp3, "‘è–¼", "‰ÌŽè–¼", "", "", "", "", k44, 1, 30001},
    // Crafted ID3v2 layouts.
    {"id3v22.mp3", 1252, kTrackFormatMp3, "Two Two", "Artist 22", "Album 22", "Band 22", "6", "1998", k44, 1, 30001},
    {"utf16_nobom.mp3", 1252, kTrackFormatMp3, "No Mark LE", "No Mark BE", "", "", "", "", k44, 1, 30001},
    {"unsync23.mp3", 1252, kTrackFormatMp3, "Unsync ÿ", "Sync Artist", "", "", "", "", k44, 1, 30001},
    {"unsync24.mp3", 1252, kTrackFormatMp3, "Unsync Four ÿ", "Four Artist", "", "", "", "", k44, 1, 30001},
    {"exthdr23.mp3", 1252, kTrackFormatMp3, "Extended Three", "", "", "", "", "", k44, 1, 30001},
    {"exthdr24.mp3", 1252, kTrackFormatMp3, "Extended Four", "", "", "", "", "", k44, 1, 30001},
    {"compressed23.mp3", 1252, kTrackFormatMp3, "", "After Compressed", "Plain Album", "", "", "", k44, 1, 30001},
    {"compressed24.mp3", 1252, kTrackFormatMp3, "", "Clear Artist", "", "", "", "", k44, 1, 30001},
    {"plainsize24.mp3", 1252, kTrackFormatMp3, nullptr, "Plain Size Artist", "", "", "", "", k44, 1, 30001},
    {"plainsize300.mp3", 1252, kTrackFormatMp3, nullptr, "Plain Chain Artis", "", "", "", "", k44, 1, 30001},
    // Ogg Vorbis (oggenc, vorbiscomment across pages) and Opus (opusenc, 48 kHz inside).
    {"vorbis.ogg", 1252, kTrackFormatVorbis, "Vorbis Title", "Vorbis Artist", "Vorbis Album", "Vorbis Band", "6", "2005", k44, 1, 30001},
    {"vorbis_pages.ogg", 1252, kTrackFormatVorbis, "Spanning Pages", "Page Artist", "", "", "", "", k48, 1, 31000},
    {"opus.opus", 1252, kTrackFormatOpus, "Opus Title", "Opus Artist", "Opus Album", "Opus Band", "9", "2012", k44, 1, 0},
    {"opus48.opus", 1252, kTrackFormatOpus, "", "", "", "", "", "", k48, 1, 31000},
    // FLAC (flac, metaflac after a picture block).
    {"flac.flac", 1252, kTrackFormatFlac, "Flac Title", "Flac Artist", "Flac Album", "", "12", "1987", k44, 1, 30001},
    {"flac_picture.flac", 1252, kTrackFormatFlac, "After Picture", "", "", "Flac Band", "", "", k48, 1, 31000},
    // M4A (ffmpeg, AtomicParsley): the priming samples of the edit list left out.
    {"ffmpeg.m4a", 1252, kTrackFormatMp4, "M4A Title", "M4A Artist", "M4A Album", "M4A Band", "4", "2015", k44, 1, 0},
    {"atomic.m4a", 1252, kTrackFormatMp4, "Atomic Title", "Atomic Artist", "Atomic Album", "Atomic Band", "2", "2020", k48, 1, 0},
    // WMA (ffmpeg). The header counts whole codec frames of 2048 samples: exact to the
    // millisecond for a source of whole frames, up to one frame long for another.
    {"wma.wma", 1252, kTrackFormatAsf, "WMA Title", "WMA Artist", "WMA Album", "WMA Band", "10", "2018", k44WmaFrames, 1, 0},
    {"wma_odd.wma", 1252, kTrackFormatAsf, "", "", "", "", "", "", k44, 2048 * 1000.0 / 44100, 0},
    // WAV: LIST/INFO (ffmpeg), an ID3v2 chunk (mutagen), and none.
    {"wav_info.wav", 1252, kTrackFormatWav, "Wave Title", "Wave Artist", "Wave Album", "", "1", "1995", k44, 1, 30001},
    {"wav_id3.wav", 1252, kTrackFormatWav, "ID3 In Wave", "Chunk Artist", "", "", "", "", k48, 1, 31000},
    {"src44.wav", 1252, kTrackFormatWav, "", "", "", "", "", "", k44, 1, 30001},

    // Hostile files: what can be read is, the rest is left empty, nothing more is trusted.
    {"id3_beyond_file.mp3", 1252, kTrackFormatUnknown, "Beyond", "", "", "", "", "", kNoLength, 0, 0},
    {"synchsafe_high_bits.mp3", 1252, kTrackFormatMp3, "", "", "", "", "", "", k44, 1, 30001},
    {"frame_4gb.mp3", 1252, kTrackFormatMp3, "", "", "", "", "", "", k44, 1, 30001},
    {"frame_beyond_tag.mp3", 932, kTrackFormatMp3, "", "Kept", "", "", "", "", k44, 1, 30001},
    {"tag_100mb.mp3", 1252, kTrackFormatMp3, "After The Picture", "", "", "", "", "", k44, 1, 30001},
    {"odd_utf16.mp3", 1252, kTrackFormatMp3, "Odd", "", "", "", "", "", k44, 1, 30001},
    {"surrogates.mp3", 1252, kTrackFormatMp3, "\xef\xbf\xbd" "A\xef\xbf\xbd" "B𝄞\xef\xbf\xbd", "", "", "", "", "", k44, 1, 30001},
    {"no_terminator_ape.mp3", 1252, kTrackFormatMp3, "From V1", "", "", "", "", "", k44, 1, 30001},
    {"ape_count_million.mp3", 1252, kTrackFormatMp3, "Ape 1", "", "", "", "", "", k44, 1, 30001},
    {"empty.mp3", 1252, kTrackFormatUnknown, "", "", "", "", "", "", kNoLength, 0, 0},
    {"id3_only_header.mp3", 1252, kTrackFormatUnknown, "", "", "", "", "", "", kNoLength, 0, 0},
    {"junk.mp3", 932, kTrackFormatUnknown, "", "", "", "", "", "", kNoLength, 0, 0},
    {"million_comments.ogg", 1252, kTrackFormatVorbis, "Few", "Of Them", "", "", "", "", 1000, 1, 44100},
    {"comment_4gb.ogg", 1252, kTrackFormatVorbis, "", "", "", "", "", "", kNoLength, 0, 0},
    {"endless_packet.ogg", 1252, kTrackFormatVorbis, "", "", "", "", "", "", kNoLength, 0, 0},
    {"page_beyond_file.ogg", 1252, kTrackFormatVorbis, "", "", "", "", "", "", kNoLength, 0, 0},
    {"flac_million_comments.flac", 1252, kTrackFormatFlac, "Flac Few", "", "", "", "", "", k44, 1, 30001},
    {"flac_block_beyond.flac", 1252, kTrackFormatFlac, "", "", "", "", "", "", k44, 1, 30001},
    {"deep_atoms.m4a", 1252, kTrackFormatMp4, "", "", "", "", "", "", kNoLength, 0, 0},
    {"shallow_atoms.m4a", 1252, kTrackFormatMp4, "Shallow Enough", "", "", "", "", "", kNoLength, 0, 0},
    {"atom_size_2e63.m4a", 1252, kTrackFormatMp4, "", "", "", "", "", "", kNoLength, 0, 0},
    {"atom_size_zero.m4a", 1252, kTrackFormatMp4, "Shallow Enough", "", "", "", "", "", kNoLength, 0, 0},
    {"asf_counts.wma", 1252, kTrackFormatAsf, "", "", "Album", "", "", "", kNoLength, 0, 0},
    {"asf_object_huge.wma", 1252, kTrackFormatAsf, "", "", "", "", "", "", kNoLength, 0, 0},
    {"wav_sizes_beyond.wav", 1252, kTrackFormatWav, "", "", "", "", "", "", 4000 * 1000.0 / 4 / 44100, 1, 1000},
};

std::string Fixture(const char *name) { return std::string("fixtures/") + name; }

std::wstring Wide(const std::string &s, unsigned codePage = CP_UTF8)
{
    int n = MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), &w[0], n);
    return w;
}

std::string Utf8(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

double FramesFileMs(const char *mp3)
{
    std::string path = Fixture(mp3);
    path.replace(path.size() - 4, 4, ".frames");
    FILE *f = fopen(path.c_str(), "r");
    long frames = 0;
    if (f) {
        if (fscanf(f, "%ld", &frames) != 1)
            frames = 0;
        fclose(f);
    }
    return frames * 1152 * 1000.0 / 44100;
}

struct Read {
    bool known = false;
    TrackInfo info;
    uint64_t bytesRead = 0;
};

Read ReadFixtureFile(const char *name, unsigned codePage)
{
    Read r;
    HANDLE file = CreateFileW(Wide(Fixture(name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
    if (file == INVALID_HANDLE_VALUE)
        return r;
    {
        TagFileSource src(file);
        r.known = ReadTrackInfo(src, codePage, r.info);
        r.bytesRead = src.BytesRead();
    }
    CloseHandle(file);
    return r;
}

void ExpectField(const char *file, const char *what, const char *expected, const wchar_t *got)
{
    if (expected)
        EXPECT_EQ(Utf8(got), expected) << file << " " << what;
}

TEST(TagReader, EachFileGivesItsTagsAndLength)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " under code page " + std::to_string(c.codePage));
        Read r = ReadFixtureFile(c.file, c.codePage);
        const TrackInfo &i = r.info;
        EXPECT_EQ(r.known, c.format != kTrackFormatUnknown);
        EXPECT_EQ(i.format, (uint32_t)c.format);
        ExpectField(c.file, "title", c.title, i.title);
        ExpectField(c.file, "artist", c.artist, i.artist);
        ExpectField(c.file, "album", c.album, i.album);
        ExpectField(c.file, "album artist", c.albumArtist, i.albumArtist);
        ExpectField(c.file, "track", c.track, i.track);
        ExpectField(c.file, "year", c.year, i.year);
        if (c.track && c.track[0])
            EXPECT_EQ(i.trackNumber, (uint32_t)atoi(c.track));
        if (c.lengthMs == kNoLength) {
            EXPECT_FALSE(i.flags & kTrackLengthKnown) << i.lengthMs;
        } else {
            double want = c.lengthMs == kFromFrames ? FramesFileMs(c.file) : c.lengthMs;
            ASSERT_TRUE(i.flags & kTrackLengthKnown);
            EXPECT_LE(fabs(i.lengthMs - want), c.toleranceMs) << "length " << i.lengthMs << " ms, true " << want;
        }
        if (c.exactSamples) {
            EXPECT_TRUE(i.flags & kTrackLengthExact);
            EXPECT_EQ(i.lengthSamples, c.exactSamples);
        }
    }
}

// Pictures, padding and hostile sizes are passed over by their sizes: no file of the set,
// the 100 MB tag among them, costs more than a small part of a megabyte of reading.
TEST(TagReader, NoFileIsReadBeyondItsHeaders)
{
    for (const Case &c : kCases) {
        Read r = ReadFixtureFile(c.file, c.codePage);
        EXPECT_LT(r.bytesRead, 600u * 1024) << c.file;
    }
}

// The source's windows (the first and last 32 KB, a block between) give every range of a file
// as it is: at their edges, across them, larger than them, and past the end.
TEST(TagFileSource, GivesEveryRangeAsTheFileHasIt)
{
    const size_t sizes[] = {0, 1, 100, 32768, 40000, 65536, 70000, 300000};
    for (size_t size : sizes) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; i++)
            bytes[i] = (uint8_t)(i * 131 + (i >> 8));
        const wchar_t *path = L"source-test.bin";
        HANDLE w = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(w, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        if (size)
            WriteFile(w, bytes.data(), (DWORD)size, &written, nullptr);
        CloseHandle(w);
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        {
            TagFileSource src(file);
            EXPECT_EQ(src.Size(), size);
            std::vector<std::pair<uint64_t, size_t>> reads = {
                {0, 10}, {32760, 16}, {32768, 100}, {size > 40 ? size - 40 : 0, 100}, {size, 4}, {size + 5, 4},
                {16000, 40000}, {1000, 20000}, {50000, 17000}, {size > 32780 ? size - 32780 : 0, 40}, {0, size + 10}};
            uint32_t seed = 12345;
            for (int k = 0; k < 300; k++) {
                seed = seed * 1103515245 + 12345;
                uint64_t pos = size ? (seed >> 8) % (size + 10) : 0;
                seed = seed * 1103515245 + 12345;
                reads.push_back({pos, (size_t)((seed >> 8) % (k % 10 == 0 ? 70000 : 600))});
            }
            for (auto &r : reads) {
                std::vector<uint8_t> got(r.second + 1, 0xEE);
                size_t n = src.ReadAt(r.first, got.data(), r.second);
                size_t want = r.first >= size ? 0 : (size - r.first < r.second ? size - r.first : r.second);
                ASSERT_EQ(n, want) << "at " << r.first << ", " << r.second << " bytes";
                EXPECT_TRUE(n == 0 || memcmp(got.data(), bytes.data() + r.first, n) == 0)
                    << "at " << r.first << ", " << r.second << " bytes";
                EXPECT_EQ(got[r.second], 0xEE);
            }
        }
        CloseHandle(file);
        DeleteFileW(path);
    }
}

TEST(TagReader, AMissingFileGivesAnEmptyRecord)
{
    TrackInfo info;
    memset(&info, 0x55, sizeof info);
    EXPECT_FALSE(ReadTrackInfoFromFile(L"fixtures\\no such file.mp3", 1252, info));
    EXPECT_EQ(info.title[0], 0);
    EXPECT_EQ(info.flags, 0u);
}

TEST(TagReader, ThePathEntryReadsAsTheSourceDoes)
{
    TrackInfo info;
    EXPECT_TRUE(ReadTrackInfoFromFile(Wide(Fixture("sjis_v2.mp3")).c_str(), 932, info));
    EXPECT_EQ(Utf8(info.title), "日本語のタイトル");
}

// Texts longer than a field are cut at a character boundary, never in a surrogate pair.
TEST(TagReader, LongTextsAreCutWholeCharacters)
{
    std::string clefs;
    for (int i = 0; i < 200; i++)
        clefs += "𝄞";
    std::string comment = "TITLE=" + clefs;
    std::vector<uint8_t> flac = {'f', 'L', 'a', 'C', 0x84, 0, 0, 0};
    std::vector<uint8_t> body = {4, 0, 0, 0, 'k', 'i', 'v', '!', 1, 0, 0, 0};
    uint32_t len = (uint32_t)comment.size();
    for (int k = 0; k < 4; k++)
        body.push_back((uint8_t)(len >> (8 * k)));
    body.insert(body.end(), comment.begin(), comment.end());
    flac[5] = (uint8_t)(body.size() >> 16), flac[6] = (uint8_t)(body.size() >> 8), flac[7] = (uint8_t)body.size();
    flac.insert(flac.end(), body.begin(), body.end());
    MemorySource src(flac.data(), flac.size());
    TrackInfo info;
    ReadTrackInfo(src, 1252, info);
    EXPECT_EQ(wcslen(info.title), 254u);  // 127 pairs: the 128th would not fit with the terminator
    EXPECT_EQ(Utf8(info.title), clefs.substr(0, 127 * 4));
}

}  // namespace
