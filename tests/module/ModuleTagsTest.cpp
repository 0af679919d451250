// The window's tag columns with our own bass.dll behind the host's HOST_GETAUDIOMODULE: the
// rows on screen are read first while 20,000 tracks fill in on the module's own thread, the
// status bar counts the progress and then gives the total length, a reorder keeps what was
// read, and without the library's export every title is the file name.
#include <stdio.h>
#include <stdlib.h>
#include "tests/module/ModuleFixture.h"

namespace {

enum { COLUMN_TITLE = 3, COLUMN_ARTIST, COLUMN_ALBUM, COLUMN_LENGTH };

std::wstring Fixture(const wchar_t* name) {
    wchar_t full[MAX_PATH];
    std::wstring relative = std::wstring(L"..\\tags_reader\\fixtures\\") + name;
    DWORD n = GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr);
    return n && n < MAX_PATH ? full : relative;
}

class ModuleTagsTest : public ModuleTest {
protected:
    HMODULE bass = nullptr;

    void SetUp() override {
        ModuleTest::SetUp();
        bass = LoadLibraryW(L"bass.dll");
        ASSERT_NE(bass, nullptr);
        host.audioModule = bass;
    }
    void TearDown() override {
        ModuleTest::TearDown();  // the module's reader ends before the library goes
        if (bass) FreeLibrary(bass);
    }

    // N of "... タグ読み込み中 N/M" in the status bar; -1 when it shows none.
    int ReadSoFar() const {
        std::wstring text = StatusText(0);
        size_t at = text.find(L"\u30BF\u30B0\u8AAD\u307F\u8FBC\u307F\u4E2D ");  // タグ読み込み中
        return at == std::wstring::npos ? -1 : _wtoi(text.c_str() + at + 8);
    }
};

const wchar_t* const kFiles[] = {L"lame_cbr.mp3", L"id3v11.mp3", L"src44.wav"};

TEST_F(ModuleTagsTest, VisibleRowsFirstWhileTwentyThousandFillIn) {
    const int count = 20000;
    host.tracks.clear();
    for (int i = 0; i < count; ++i) host.tracks.push_back(Fixture(kFiles[i % 3]));
    Open();
    // Far down at once: those rows come before the thousands above them.
    SendMessageW(List(), LVM_ENSUREVISIBLE, 15000, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return Cell(15000, COLUMN_TITLE) == L"Lame Title"; }));
    int readThen = ReadSoFar();
    printf("%d of %d read when row 15000 showed its tags\n", readThen, count);
    EXPECT_GE(readThen, 0) << "the progress shows while the rest is read: " << testing::PrintToString(StatusText(0));
    EXPECT_LT(readThen, 15000) << "row 15000 was read before the rows above it";
    EXPECT_EQ(Cell(15000, COLUMN_ARTIST), L"Lame Artist");
    EXPECT_EQ(Cell(15000, COLUMN_ALBUM), L"Lame Album");
    EXPECT_EQ(Cell(15000, COLUMN_LENGTH), L"0:00");
    // Then the whole list, and the total of 20,000 tracks of 0.68 seconds each.
    ASSERT_TRUE(PumpUntil([&] { return ReadSoFar() < 0; })) << StatusText(0);
    EXPECT_EQ(StatusText(0).find(L"20000 \u66F2  \u5408\u8A08 3:46:"), 0u) << StatusText(0);  // 20000 曲  合計 3:46:
    EXPECT_EQ(Cell(1, COLUMN_TITLE), L"Version One One");
    EXPECT_EQ(Cell(1, COLUMN_ARTIST), L"");
    EXPECT_EQ(Cell(2, COLUMN_TITLE), L"src44.wav");  // no tags: the file name
    EXPECT_EQ(Cell(19999, COLUMN_TITLE), L"Version One One");
}

TEST_F(ModuleTagsTest, AReorderKeepsWhatWasReadByPath) {
    host.tracks.clear();
    for (const wchar_t* name : kFiles) host.tracks.push_back(Fixture(name));
    Open();
    ASSERT_TRUE(PumpUntil([&] { return ReadSoFar() < 0 && Cell(0, COLUMN_TITLE) == L"Lame Title"; }));
    std::swap(host.tracks[0], host.tracks[2]);
    Call(PLUGIN_SHOW);
    // At once, before the reader has run again: the tags went with their paths.
    EXPECT_EQ(Cell(0, COLUMN_TITLE), L"src44.wav");
    EXPECT_EQ(Cell(2, COLUMN_TITLE), L"Lame Title");
    EXPECT_EQ(Cell(2, COLUMN_ARTIST), L"Lame Artist");
    EXPECT_EQ(StatusText(0).substr(0, 6), L"3 \u66F2  \u5408");
}

TEST_F(ModuleTest, WithoutTheLibrarysExportEveryTitleIsTheFileName) {
    SetTracks(3, -1);
    Open();
    Pump();
    EXPECT_EQ(Cell(0, COLUMN_TITLE), L"1 Song.mp3");
    EXPECT_EQ(Cell(0, COLUMN_ARTIST), L"");
    EXPECT_EQ(Cell(0, COLUMN_LENGTH), L"");
    EXPECT_EQ(StatusText(0), L"3 \u66F2");  // no progress, no total
}

}  // namespace
