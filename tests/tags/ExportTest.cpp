// The tag reader through the real bass.dll, looked up by name as a module does: the record
// filled as far as the caller's size and the library's own go, the line by a format, the
// code page passed on, and every pointer the checks must refuse.
#include "TrackInfo.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

namespace {

typedef DWORD(WINAPI *GetTrackInfo)(const wchar_t *, DWORD, void *, DWORD);
typedef DWORD(WINAPI *FormatTrackText)(const wchar_t *, DWORD, const wchar_t *, wchar_t *, DWORD);

class TagExports : public ::testing::Test {
protected:
    HMODULE dll = nullptr;
    GetTrackInfo getInfo = nullptr;
    FormatTrackText format = nullptr;

    void SetUp() override
    {
        dll = LoadLibraryW(L"bass.dll");
        ASSERT_NE(nullptr, dll);
        getInfo = (GetTrackInfo)(void *)GetProcAddress(dll, "BASS_KivGetTrackInfo");
        format = (FormatTrackText)(void *)GetProcAddress(dll, "BASS_KivFormatTrackText");
        ASSERT_NE(nullptr, getInfo);
        ASSERT_NE(nullptr, format);
    }
    void TearDown() override
    {
        if (dll)
            FreeLibrary(dll);
    }
};

const wchar_t kTagged[] = L"fixtures\\lame_cbr.mp3";  // Lame Title, Lame Artist, 30001 frames at 44.1 kHz

TEST_F(TagExports, FillsAsMuchOfTheRecordAsBothSidesKnow)
{
    struct Sized {
        DWORD size;
        DWORD filled;
    } sizes[] = {{8, 8}, {offsetof(TrackInfo, sampleRate), offsetof(TrackInfo, sampleRate)},
                 {sizeof(TrackInfo), sizeof(TrackInfo)}, {4096, sizeof(TrackInfo)}};
    for (const Sized &s : sizes) {
        unsigned char block[4096];
        memset(block, 0xAB, sizeof block);
        EXPECT_EQ(s.filled, getInfo(kTagged, 1252, block, s.size)) << s.size;
        const TrackInfo &info = *(const TrackInfo *)block;
        EXPECT_EQ((uint32_t)kTrackFormatMp3, info.format) << s.size;
        for (size_t i = s.filled; i < sizeof block; i++)
            ASSERT_EQ(0xAB, block[i]) << "byte " << i << " written with a record of " << s.size;
        if (s.filled >= offsetof(TrackInfo, sampleRate)) {
            EXPECT_STREQ(L"Lame Title", info.title);
            EXPECT_STREQ(L"Lame Artist", info.artist);
            EXPECT_TRUE(info.flags & kTrackLengthKnown);
            EXPECT_NEAR(30001 * 1000.0 / 44100, info.lengthMs, 1.0);
        }
    }
    // A file that does not open: a record with no format and empty texts, not a failure.
    TrackInfo missing;
    memset(&missing, 0xAB, sizeof missing);
    EXPECT_EQ(sizeof missing, getInfo(L"fixtures\\no such file.mp3", 0, &missing, sizeof missing));
    EXPECT_EQ(0u, missing.format);
    EXPECT_EQ(0, missing.title[0]);
}

TEST_F(TagExports, PassesTheCodePageOn)
{
    TrackInfo info;
    ASSERT_EQ(sizeof info, getInfo(L"fixtures\\sjis_v2.mp3", 932, &info, sizeof info));
    EXPECT_STREQ(L"\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB", info.title);  // 日本語のタイトル
    ASSERT_EQ(sizeof info, getInfo(L"fixtures\\sjis_v2.mp3", 1252, &info, sizeof info));
    EXPECT_EQ(0x201C, info.title[0]);  // the same bytes read as Latin-1 (1252)
}

TEST_F(TagExports, FormatsTheLine)
{
    wchar_t text[64];
    EXPECT_EQ(24u, format(kTagged, 0, L"%artist% - %title%", text, 64));
    EXPECT_STREQ(L"Lame Artist - Lame Title", text);
    EXPECT_EQ(10u, format(kTagged, 0, L"%album% / %title%", text, 11));
    EXPECT_STREQ(L"Lame Album", text);  // cut to the room, the separator with it
    EXPECT_EQ(0u, format(L"fixtures\\src44.wav", 0, L"%artist% - %title%", text, 64));
    EXPECT_STREQ(L"", text);  // no tags: the caller shows the file name
    EXPECT_EQ(9u, format(L"fixtures\\src44.wav", 0, L"%filename%", text, 64));
    EXPECT_STREQ(L"src44.wav", text);
}

TEST_F(TagExports, RefusesWhatTheChecksDoNotPass)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    DWORD page = system.dwPageSize;
    unsigned char *pages = (unsigned char *)VirtualAlloc(nullptr, page * 2, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(nullptr, pages);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    // A path that runs into a page that cannot be read, without its terminator before it.
    wchar_t *open = (wchar_t *)(pages + page) - 4;
    wmemcpy(open, L"abcd", 4);
    TrackInfo info;
    memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(0u, getInfo(open, 0, &info, sizeof info));
    EXPECT_EQ(0u, getInfo(nullptr, 0, &info, sizeof info));
    EXPECT_EQ(0xABABABABu, info.format) << "nothing written for a refused path";
    EXPECT_EQ(0u, getInfo(kTagged, 0, &info, 7));
    EXPECT_EQ(0u, getInfo(kTagged, 0, nullptr, sizeof info));
    // A record that reaches into the page that cannot be written.
    EXPECT_EQ(0u, getInfo(kTagged, 0, pages + page - 16, sizeof info));
    ASSERT_TRUE(VirtualProtect(pages, page, PAGE_READONLY, &old));
    EXPECT_EQ(0u, getInfo(kTagged, 0, pages, sizeof info));

    wchar_t text[16];
    EXPECT_EQ(0u, format(kTagged, 0, L"%title%", (wchar_t *)pages, 16));
    EXPECT_EQ(0u, format(kTagged, 0, L"%title%", text, 0));
    EXPECT_EQ(0u, format(kTagged, 0, L"%title%", text, 65537));
    text[0] = L'x';
    EXPECT_EQ(0u, format(kTagged, 0, nullptr, text, 16));
    EXPECT_EQ(0, text[0]);
    EXPECT_EQ(0u, format(nullptr, 0, L"%title%", text, 16));
    EXPECT_EQ(0u, format(kTagged, 0, open, text, 16));
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
