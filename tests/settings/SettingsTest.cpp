// Profile settings on a real "profile.ini" beside the test executable: each
// key with absent, empty, non-numeric, out-of-range and odd values, the
// extension list, and the position read at start and written at close.
#include "playlist/Scratch.h"
#include "app/App.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = CreateApp();
        theApp = app;
        ini = profile.At(L"profile.ini");
    }
    void TearDown() override
    {
        theApp = nullptr;
        delete app;
    }
    void WriteIni(const std::string& text)
    {
        WriteBytes(ini, text);
        ForgetProfileCache(ini);
    }
    // A fresh App that has read the settings from text (null: no file).
    App* Fresh(const char* text)
    {
        theApp = nullptr;
        delete app;
        DeleteFileW(ini.c_str());
        ForgetProfileCache(ini);
        if (text)
            WriteIni(text);
        app = CreateApp();
        theApp = app;
        LoadSettings();
        return app;
    }
    std::vector<std::wstring> Extensions() const
    {
        std::vector<std::wstring> pieces;
        for (int i = 0; i < app->playlist.extensions.count; i++)
            pieces.push_back(app->playlist.extensions.At(i));
        return pieces;
    }

    ProfileFolder profile;
    App* app = nullptr;
    std::wstring ini;
};

TEST_F(SettingsTest, WithoutAFileEveryValueKeepsItsDefault)
{
    Fresh(nullptr);
    EXPECT_TRUE(app->playlist.autoSave);
    EXPECT_EQ(20, app->playlist.menuTracks);
    EXPECT_FALSE(app->player.mute);
    EXPECT_EQ(100, app->player.volume);
    EXPECT_EQ(1, app->player.initType);
    EXPECT_EQ(2, app->player.playMode);
    EXPECT_TRUE(app->mediaKeys.enabled);
    EXPECT_EQ((std::vector<std::wstring>{L".mp3", L".ogg", L".wav", L".wma"}), Extensions());
}

struct KeyCase {
    const char* value;  // null: the key is absent
    int expected;
};

struct KeyTable {
    const char* key;
    int (*read)(App*);
    std::vector<KeyCase> cases;
};

TEST_F(SettingsTest, EachKeyTakesOnlyItsAcceptedValues)
{
    const KeyTable tables[] = {
        {"AutoSave", [](App* a) { return a->playlist.autoSave ? 1 : 0; },
         {{nullptr, 1}, {"", 0}, {"no", 0}, {"yes", 0}, {"true", 0}, {"0", 0}, {"2", 1}, {"-1", 1}, {"1e3", 1}}},
        {"Tracks", [](App* a) { return a->playlist.menuTracks; },
         {{nullptr, 20}, {"", 0}, {"abc", 0}, {"0", 0}, {"99", 99}, {"100", 20}, {"-1", 20},
          {"1e3", 13}, {"5-2", 52}, {" 7", 7}}},
        {"Mute", [](App* a) { return a->player.mute ? 1 : 0; },
         {{nullptr, 0}, {"", 0}, {"abc", 0}, {"0", 0}, {"1", 1}, {"7", 1}, {"1e3", 1}}},
        {"Volume", [](App* a) { return a->player.volume; },
         {{nullptr, 100}, {"", 0}, {"abc", 0}, {"0", 0}, {"55", 55}, {"100", 100}, {"150", 100}, {"-5", 100},
          {"101", 100}, {"1e3", 13}, {"5-2", 52}, {"4294967297", 1}, {"12,5", 100}, {"3.5", 35}}},
        {"InitType", [](App* a) { return a->player.initType; },
         {{nullptr, 1}, {"", 0}, {"abc", 0}, {"0", 0}, {"2", 2}, {"3", 1}, {"-1", 1}, {"1e3", 1}}},
        {"PlayMode", [](App* a) { return a->player.playMode; },
         {{nullptr, 2}, {"", 0}, {"abc", 0}, {"0", 0}, {"1", 1}, {"3", 2}, {"-2", 2}, {"1e3", 2}, {"1e0", 2}}},
        {"MediaKeys", [](App* a) { return a->mediaKeys.enabled ? 1 : 0; },
         {{nullptr, 1}, {"", 0}, {"no", 0}, {"0", 0}, {"1", 1}, {"2", 1}, {"-1", 1}}},
    };
    for (const KeyTable& table : tables) {
        for (const KeyCase& k : table.cases) {
            std::string text = "[Config]\r\n";
            if (k.value)
                text += std::string(table.key) + "=" + k.value + "\r\n";
            Fresh(text.c_str());
            EXPECT_EQ(k.expected, table.read(app))
                << table.key << "=" << (k.value ? k.value : "(absent)");
        }
    }
}

TEST_F(SettingsTest, KeysOfOtherSectionsAreNotRead)
{
    Fresh("[Kiv]\r\nVolume=5\r\nTracks=3\r\n[config2]\r\nVolume=7\r\n");
    EXPECT_EQ(100, app->player.volume);
    EXPECT_EQ(20, app->playlist.menuTracks);
}

TEST_F(SettingsTest, AllowExtPieces)
{
    struct Case {
        const char* value;
        std::vector<std::wstring> pieces;
    };
    const Case cases[] = {
        {".mp3;;.flac", {L".mp3", L".flac"}},
        {"", {}},
        {";.a;", {L".a"}},
        {".mp3", {L".mp3"}},
        {";;;", {}},
        // The profile functions drop the blanks right after "="; the rest is
        // taken as written: inner blanks, case, no dot added.
        {" .mp3 ;MP3; .OGG", {L".mp3 ", L"MP3", L" .OGG"}},
    };
    for (const Case& k : cases) {
        Fresh((std::string("[Config]\r\nAllowExt=") + k.value + "\r\n").c_str());
        EXPECT_EQ(k.pieces, Extensions()) << "AllowExt=" << k.value;
    }
}

TEST_F(SettingsTest, AnEmptyAllowExtLetsNoFileIn)
{
    ScratchFolder music(L"settings-music");
    std::wstring song = music.File(L"song.mp3");
    Fresh("[Config]\r\nAllowExt=\r\n");
    app->playlist.InsertFile(song.c_str(), 0);
    EXPECT_EQ(0, app->playlist.Count());
}

TEST_F(SettingsTest, ReadIntGivesTheDefaultForAnAbsentKeyAndZeroForAnEmptyOne)
{
    WriteIni("[S]\r\nEmpty=\r\nText=abc\r\nMinus=-012\r\n");
    IniFile file;
    EXPECT_EQ(-1, file.ReadInt(-1, L"S", L"Absent"));
    EXPECT_EQ(-2147483647 - 1, file.ReadInt(-2147483647 - 1, L"Missing", L"Absent"));
    EXPECT_EQ(0, file.ReadInt(5, L"S", L"Empty"));
    EXPECT_EQ(0, file.ReadInt(5, L"S", L"Text"));
    EXPECT_EQ(-12, file.ReadInt(5, L"S", L"Minus"));
}

// The position needs a loaded playlist: these run the real start-up sequence
// of the main window on three tracks.
class PositionTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        for (const wchar_t* name : {L"0.mp3", L"1.mp3", L"2.mp3"})
            lines += Ansi(music.File(name)) + "\r\n";
    }
    App* Start(const char* ini, bool withTracks = true)
    {
        std::string bytes = ini ? ini : "";
        return StartWith(ini ? &bytes : nullptr, withTracks);
    }
    // The settings file with exactly these bytes (null: no file).
    App* StartWith(const std::string* ini, bool withTracks = true)
    {
        theApp = nullptr;
        delete app;
        DeleteFileW(this->ini.c_str());
        if (ini)
            WriteIni(*ini);
        ForgetProfileCache(this->ini);
        WriteBytes(profile.At(L"kiv.m3u"), withTracks ? lines : "");
        app = CreateApp();
        theApp = app;
        app->CreateMainWindow();
        return app;
    }
    void Close()
    {
        HWND window = app->window;
        SendMessageW(window, WM_CLOSE, 0, 0);
        app->window = nullptr;
        MSG quit;
        PeekMessageW(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
        ForgetProfileCache(ini);
    }
    std::wstring Saved(const wchar_t* section, const wchar_t* key)
    {
        wchar_t text[1024] = {0};
        GetPrivateProfileStringW(section, key, L"(absent)", text, 1024, ini.c_str());
        return text;
    }

    ScratchFolder music{L"position-music"};
    std::string lines;
};

TEST_F(PositionTest, SavedPositionIsAppliedWhenItNamesATrack)
{
    struct Case {
        const char* ini;
        bool withTracks;
        int current;
    };
    const Case cases[] = {
        {"[Kiv]\r\nPosition=2\r\n", true, 2},
        {"[Kiv]\r\nPosition=1\r\n", true, 1},
        {"[Kiv]\r\nPosition=3\r\n", true, 0},   // out of range: the load's 0 stays
        {"[Kiv]\r\nPosition=-1\r\n", true, 0},
        {"[Kiv]\r\nPosition=abc\r\n", true, 0},
        {"[Kiv]\r\nPosition=1e0\r\n", true, 0}, // reads as 10
        {"[Config]\r\nTracks=5\r\n", true, 0},
        {nullptr, true, 0},
        {"[Kiv]\r\nPosition=1\r\n", false, -1}, // no tracks
        {"[Kiv]\r\nPosition=0\r\n", false, -1},
    };
    for (const Case& k : cases) {
        Start(k.ini, k.withTracks);
        EXPECT_EQ(k.current, app->playlist.current) << (k.ini ? k.ini : "(no file)");
        EXPECT_FALSE(app->playlist.modified);
        Close();
    }
}

TEST_F(PositionTest, CloseWritesTheCurrentIndex)
{
    Start("[Kiv]\r\nPosition=1\r\n");
    app->playlist.current = 2;
    Close();
    EXPECT_EQ(L"2", Saved(L"Kiv", L"Position"));

    Start(nullptr, false);
    Close();
    EXPECT_EQ(L"-1", Saved(L"Kiv", L"Position")) << "the file is made when missing";
}

TEST_F(PositionTest, EndSessionWritesThePositionAndKeepsRunning)
{
    Start("[Kiv]\r\nPosition=2\r\n");
    app->playlist.current = 1;
    SendMessageW(app->window, WM_ENDSESSION, 1, 0);
    ForgetProfileCache(ini);
    EXPECT_EQ(L"1", Saved(L"Kiv", L"Position"));
    EXPECT_TRUE(IsWindow(app->window));
    Close();
}

TEST_F(PositionTest, AFileWithOnlyConfigGainsKivAndKeepsConfig)
{
    Start("; user notes\r\n[Config]\r\nTracks=5\r\nAllowExt=.mp3;\r\n");
    EXPECT_EQ(5, app->playlist.menuTracks);
    Close();
    EXPECT_EQ(L"0", Saved(L"Kiv", L"Position"));
    EXPECT_EQ(L"5", Saved(L"Config", L"Tracks"));
    EXPECT_EQ(L".mp3;", Saved(L"Config", L"AllowExt"));
    std::string bytes = ReadBytesOrEmpty(ini);
    EXPECT_NE(std::string::npos, bytes.find("; user notes")) << bytes;
}

TEST_F(PositionTest, AMissingProfileFolderIsNotCreated)
{
    Start(nullptr);
    RemoveTree(profile.path);
    Close();
    EXPECT_FALSE(FileExists(profile.path));
}

}  // namespace

namespace {

// profile.ini as text in UTF-16 LE with its byte-order mark.
std::string Utf16(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::wstring Upper(std::wstring text)
{
    CharUpperBuffW(&text[0], (DWORD)text.size());
    return text;
}

FILETIME WriteTime(const std::wstring& path)
{
    FILETIME time = {};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    if (file != INVALID_HANDLE_VALUE) {
        GetFileTime(file, 0, 0, &time);
        CloseHandle(file);
    }
    return time;
}

class PositionFileTest : public PositionTest {
protected:
    std::string Track(int i) { return Ansi(music.At(std::to_wstring(i) + L".mp3")); }
};

// Writing the position keeps every other byte of the file: comments, blank
// lines, other sections, the keys' order and spelling, the line ends and the
// encoding; a missing key goes at the end of its section and a missing
// section at the end of the file, as the profile functions add them.
TEST_F(PositionFileTest, CloseWritesThePositionAndItsPathAndKeepsTheRestOfTheFile)
{
    std::string p = Track(2);
    struct Case {
        const char* what;
        std::string before;  // empty: no file
        std::string after;
    };
    const Case cases[] = {
        {"no file", "", "[Kiv]\r\nPosition=2\r\nPositionPath=" + p + "\r\n"},
        {"no Kiv section",
         "; shipped notes\r\n\r\n[Config]\r\nTracks=5\r\n\r\n; end\r\n",
         "; shipped notes\r\n\r\n[Config]\r\nTracks=5\r\n\r\n; end\r\n[Kiv]\r\nPosition=2\r\nPositionPath=" + p +
             "\r\n"},
        {"no line end at the end", "[Config]\r\nTracks=5",
         "[Config]\r\nTracks=5\r\n[Kiv]\r\nPosition=2\r\nPositionPath=" + p + "\r\n"},
        {"Kiv first, blank lines and comments kept",
         "[Kiv]\r\n; where Kiv was\r\nPosition=1\r\n\r\n\r\n[Config]\r\n; c\r\nVolume=50\r\n",
         "[Kiv]\r\n; where Kiv was\r\nPosition=2\r\nPositionPath=" + p + "\r\n\r\n\r\n[Config]\r\n; c\r\nVolume=50\r\n"},
        {"the keys keep their places and spelling",
         "[kiv]\r\nPositionPath = C:\\old.mp3\r\n  Other=x\r\n  position = 1 \r\n;Position=9\r\n[Z]\r\nPosition=7\r\n",
         "[kiv]\r\nPositionPath =" + p + "\r\n  Other=x\r\n  position =2\r\n;Position=9\r\n[Z]\r\nPosition=7\r\n"},
        {"a key without a value", "[Kiv]\r\nPosition\r\nX=1\r\n",
         "[Kiv]\r\nPosition=2\r\nX=1\r\nPositionPath=" + p + "\r\n"},
        {"bare LF line ends", "[Kiv]\nPosition=0\n\n[Config]\nTracks=5\n",
         "[Kiv]\nPosition=2\nPositionPath=" + p + "\n\n[Config]\nTracks=5\n"},
        {"UTF-16 with its mark", Utf16("; notes\r\n\r\n[Config]\r\nTracks=5\r\n[Kiv]\r\nPosition=0\r\n"),
         Utf16("; notes\r\n\r\n[Config]\r\nTracks=5\r\n[Kiv]\r\nPosition=2\r\nPositionPath=" + p + "\r\n")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[Kiv]\r\nPosition=0\r\n\r\n",
         "\xEF\xBB\xBF[Kiv]\r\nPosition=2\r\nPositionPath=" + Utf8(Widen(p)) + "\r\n\r\n"},
    };
    for (const Case& k : cases) {
        // Paths outside ASCII make the UTF-8 and UTF-16 expectations wrong.
        ASSERT_EQ(std::string::npos, p.find_first_of("\x80\xFF")) << p;
        StartWith(k.before.empty() ? nullptr : &k.before);
        app->playlist.current = 2;
        Close();
        EXPECT_EQ(k.after, ReadBytesOrEmpty(ini)) << k.what;
        EXPECT_EQ(L"2", Saved(L"Kiv", L"Position")) << k.what;
        EXPECT_EQ(Widen(p), Saved(L"Kiv", L"PositionPath")) << k.what;
        EXPECT_EQ((std::vector<std::wstring>{L"kiv.m3u", L"profile.ini"}), profile.Names()) << k.what;
    }
}

TEST_F(PositionFileTest, AnUnchangedPositionWritesNothing)
{
    // The value reads as 1 and the path is the track's, so nothing differs.
    std::string text = "; notes\r\n\r\n[Kiv]\r\nPosition=01\r\nPositionPath=" + Track(1) + "\r\n\r\n";
    Start(text.c_str());
    ASSERT_EQ(1, app->playlist.current);
    FILETIME before = WriteTime(ini);
    Sleep(50);
    SendMessageW(app->window, WM_ENDSESSION, 1, 0);
    Close();
    FILETIME after = WriteTime(ini);
    EXPECT_EQ(text, ReadBytesOrEmpty(ini));
    EXPECT_EQ(0, CompareFileTime(&before, &after)) << "the file was written";

    // After one write at WM_ENDSESSION, the close has nothing new to write.
    Start(text.c_str());
    app->playlist.current = 2;
    SendMessageW(app->window, WM_ENDSESSION, 1, 0);
    std::string written = ReadBytesOrEmpty(ini);
    EXPECT_NE(text, written);
    before = WriteTime(ini);
    Sleep(50);
    Close();
    after = WriteTime(ini);
    EXPECT_EQ(written, ReadBytesOrEmpty(ini));
    EXPECT_EQ(0, CompareFileTime(&before, &after));
}

// The saved path wins over the saved index when the track at the index is
// another one; compared as Windows compares file names.
TEST_F(PositionFileTest, ThePositionPathIsPreferredWhenTheTrackAtThePositionIsAnother)
{
    std::wstring p0 = Widen(Track(0)), p1 = Widen(Track(1)), p2 = Widen(Track(2));
    struct Case {
        const char* position;
        std::wstring path;
        int current;
    };
    const Case cases[] = {
        {"1", p2, 2},
        {"7", p2, 2},           // out of range
        {"-1", p1, 1},
        {"2", Upper(p1), 1},    // case does not matter
        {"0", Upper(p0), 0},
        {"1", L"C:\\nowhere\\x.mp3", 1},  // names no track: the index decides
        {"5", L"C:\\nowhere\\x.mp3", 0},
        {"1", L"", 1},
    };
    for (const Case& k : cases) {
        std::string text = std::string("[Kiv]\r\nPosition=") + k.position + "\r\nPositionPath=" + Ansi(k.path) + "\r\n";
        Start(text.c_str());
        EXPECT_EQ(k.current, app->playlist.current) << text;
        Close();
    }
}

TEST_F(PositionFileTest, ALineThatIsMissingThisTimeDoesNotMoveTheCurrentTrack)
{
    // Saved while the list had four tracks: the first is gone now.
    ScratchFolder gone(L"position-gone");
    std::wstring first = gone.File(L"first.mp3");
    lines = Ansi(first) + "\r\n" + lines;
    std::string text = "[Kiv]\r\nPosition=2\r\nPositionPath=" + Track(1) + "\r\n";
    RemoveTree(gone.path);
    Start(text.c_str());
    ASSERT_EQ(3, app->playlist.Count());
    EXPECT_EQ(1, app->playlist.current);
    EXPECT_EQ(Widen(Track(1)), std::wstring(app->playlist.TrackAt(app->playlist.current)->path));
    Close();
}

// A new file is ANSI, as the profile functions make it, unless the path needs
// characters the code page lacks: then it is UTF-16 with its mark.
TEST_F(PositionFileTest, ANewFileForAPathOutsideTheCodePageIsUtf16)
{
    std::wstring name = NameOutsideAnsi();
    if (name.empty())
        GTEST_SKIP() << "every test name fits this code page";
    std::wstring foreign = music.File(name + L".mp3");
    lines = "\xEF\xBB\xBF" + Utf8(Widen(Track(0))) + "\r\n" + Utf8(foreign) + "\r\n";
    Start(nullptr);
    ASSERT_EQ(2, app->playlist.Count());
    app->playlist.current = 1;
    Close();
    std::string bytes = ReadBytesOrEmpty(ini);
    EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
    EXPECT_EQ(L"1", Saved(L"Kiv", L"Position"));
    EXPECT_EQ(foreign, Saved(L"Kiv", L"PositionPath"));
}

// A file that cannot be read whole is not replaced. On a disk too full for
// the new file the old one stays, byte for byte, and nothing is left beside
// it; with room enough the new one is written.
TEST_F(PositionFileTest, AnUnreadableFileOrAFullDiskLeavesTheOldFileWhole)
{
    {
        std::string text = "[Kiv]\r\nPosition=0\r\n";
        Start(text.c_str());
        app->playlist.current = 2;
        // Held open without sharing: it can be neither read nor replaced.
        HANDLE held = CreateFileW(ini.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        Close();
        CloseHandle(held);
        EXPECT_EQ(text, ReadBytesOrEmpty(ini));
        EXPECT_EQ((std::vector<std::wstring>{L"kiv.m3u", L"profile.ini"}), profile.Names());
    }
    SmallDisk disk(profile.path, 256 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << "no small disk: " << disk.why;
    // One page of 4096 bytes now, two once the path is added.
    std::string text = "[Kiv]\r\nPosition=0\r\n[Config]\r\nTracks=5\r\n";
    while (text.size() < 4090)
        text += "; shipped notes, kept as they are\r\n";
    text.resize(4090);
    text += "\r\n";
    ASSERT_LE(text.size(), 4096u);
    struct Case {
        int freePages;
        bool written;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, true}};
    for (const Case& k : cases) {
        Start(text.c_str());
        ASSERT_TRUE(disk.Fill(k.freePages)) << k.freePages;
        app->playlist.current = 2;
        Close();
        std::string now = ReadBytesOrEmpty(ini);
        if (k.written) {
            EXPECT_GT(now.size(), 4096u);
            EXPECT_EQ(L"2", Saved(L"Kiv", L"Position"));
            EXPECT_EQ(Widen(Track(2)), Saved(L"Kiv", L"PositionPath"));
        } else {
            EXPECT_EQ(text, now) << k.freePages << " pages free";
        }
        EXPECT_EQ((std::vector<std::wstring>{L"filler", L"kiv.m3u", L"profile.ini"}), profile.Names())
            << k.freePages << " pages free";
        DeleteFileW(profile.At(L"filler").c_str());
    }
}

}  // namespace
