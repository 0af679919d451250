// The real kiv.exe on a profile with a playlist: it loads the list and the
// saved position at start, and at close writes the position and, only when
// the list changed, the playlist.
#include "Scratch.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>

namespace {

UINT const HOST_GETCURRENT = 0x8203;
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_SAVEPLAYLIST = 0x8208;
UINT const HOST_ISMODIFIED = 0x8209;

std::string Line(const std::wstring& path) { return Ansi(path) + "\r\n"; }

std::wstring IniValue(const std::wstring& ini, const wchar_t* section, const wchar_t* key)
{
    WritePrivateProfileStringW(0, 0, 0, ini.c_str());
    wchar_t text[64] = {0};
    GetPrivateProfileStringW(section, key, L"(absent)", text, 64, ini.c_str());
    return text;
}

class PlaylistE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryW((kiv.folder + L"music").c_str(), 0);
        for (const wchar_t* name : {L"a.mp3", L"b.mp3", L"c.mp3", L"d.mp3"}) {
            std::wstring path = kiv.folder + L"music\\" + name;
            WriteBytes(path, "audio");
            songs.push_back(path);
        }
        ini = kiv.profile + L"profile.ini";
        m3u = kiv.profile + L"kiv.m3u";
    }
    // The window can answer sent messages while WM_CREATE still runs (the
    // tray icon's own send lets them in), so a reply alone does not mean the
    // start-up is over; an idle message loop does.
    bool Start()
    {
        return kiv.Start() && WaitForInputIdle(kiv.process, 20000) == 0;
    }
    void CloseAndWait()
    {
        kiv.Post(WM_CLOSE);
        DWORD code = 1;
        ASSERT_TRUE(kiv.WaitExit(20000, &code));
        EXPECT_EQ(0u, code);
    }

    KivProcess kiv{L"playlist"};
    std::vector<std::wstring> songs;
    std::wstring ini, m3u;
};

TEST_F(PlaylistE2E, LoadsTheListAndPositionAndAtCloseWritesOnlyThePosition)
{
    std::string list = "#EXTM3U\r\n" + Line(songs[0]) + Line(songs[1]) + Line(songs[2]);
    kiv.WriteProfileFile(L"kiv.m3u", list);
    kiv.WriteProfileFile(L"profile.ini", "[Kiv]\r\nPosition=2\r\n[Config]\r\nTracks=5\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(3, kiv.Send(HOST_GETCOUNT));
    EXPECT_EQ(2, kiv.Send(HOST_GETCURRENT, 1));
    EXPECT_EQ(0, kiv.Send(HOST_ISMODIFIED));
    CloseAndWait();
    EXPECT_EQ(list, kiv.ReadProfileFile(L"kiv.m3u")) << "an unchanged list is not written";
    EXPECT_EQ(L"2", IniValue(ini, L"Kiv", L"Position"));
    EXPECT_EQ(L"5", IniValue(ini, L"Config", L"Tracks"));
}

TEST_F(PlaylistE2E, AChangedListIsWrittenAtClose)
{
    kiv.WriteProfileFile(L"kiv.m3u", "#EXTM3U\r\n" + Line(songs[0]) + Line(songs[1]));
    ASSERT_TRUE(Start());
    ASSERT_EQ(1, kiv.InsertFile(1, songs[2]));
    EXPECT_EQ(3, kiv.Send(HOST_GETCOUNT));
    EXPECT_EQ(1, kiv.Send(HOST_ISMODIFIED));
    CloseAndWait();
    EXPECT_EQ("#EXTM3U\r\n" + Line(songs[0]) + Line(songs[2]) + Line(songs[1]), kiv.ReadProfileFile(L"kiv.m3u"));
    EXPECT_EQ(L"0", IniValue(ini, L"Kiv", L"Position"));
    EXPECT_FALSE(FileExists(m3u + L".tmp"));
}

TEST_F(PlaylistE2E, PathsOutsideTheCodePageSurviveSaveAndRestart)
{
    std::wstring name;
    for (const wchar_t* candidate : {L"\x97f3\x697d", L"\x03b1\x03b2\x03b3", L"\xc74c\xc545"}) {
        BOOL lost = FALSE;
        char buffer[64];
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, candidate, -1, buffer, 64, 0, &lost);
        if (lost) {
            name = candidate;
            break;
        }
    }
    ASSERT_FALSE(name.empty());
    std::wstring foreign = kiv.folder + L"music\\" + name + L".mp3";
    WriteBytes(foreign, "audio");
    kiv.WriteProfileFile(L"kiv.m3u", Line(songs[0]));
    kiv.WriteProfileFile(L"profile.ini", "[Kiv]\r\nPosition=0\r\n");
    ASSERT_TRUE(Start());
    ASSERT_EQ(1, kiv.InsertFile(1, foreign));
    CloseAndWait();
    EXPECT_EQ("\xEF\xBB\xBF" + Narrow(songs[0]) + "\r\n" + Narrow(foreign) + "\r\n",
              kiv.ReadProfileFile(L"kiv.m3u"));

    // The second start finds both tracks; the saved position names the second
    // (without the path of the first beside it, which would win).
    WritePrivateProfileStringW(L"Kiv", L"Position", L"1", ini.c_str());
    WritePrivateProfileStringW(L"Kiv", L"PositionPath", 0, ini.c_str());
    WritePrivateProfileStringW(0, 0, 0, ini.c_str());
    ASSERT_TRUE(Start());
    EXPECT_EQ(2, kiv.Send(HOST_GETCOUNT));
    EXPECT_EQ(1, kiv.Send(HOST_GETCURRENT, 1));
    CloseAndWait();
}

TEST_F(PlaylistE2E, AFailedWriteKeepsTheFileAndTheChange)
{
    std::string list = Line(songs[0]);
    kiv.WriteProfileFile(L"kiv.m3u", list);
    SetFileAttributesW(m3u.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(Start());
    ASSERT_EQ(1, kiv.InsertFile(0, songs[1]));
    EXPECT_EQ(0, kiv.Send(HOST_SAVEPLAYLIST)) << "the save request reports the failure";
    EXPECT_EQ(1, kiv.Send(HOST_ISMODIFIED));
    CloseAndWait();
    EXPECT_EQ(list, kiv.ReadProfileFile(L"kiv.m3u"));
    EXPECT_FALSE(FileExists(m3u + L".tmp"));
    SetFileAttributesW(m3u.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program (a sync tool, an editor) holds kiv.m3u open without sharing
// while the player starts, and lets go of it later. The player starts with an
// empty list; the tracks an insert then adds must not replace the stored list
// at close, while a save the module asks for still writes.
TEST_F(PlaylistE2E, AListHeldOpenAtStartIsNotWrittenOverAtClose)
{
    std::string list = "#EXTM3U\r\n" + Line(songs[0]) + Line(songs[1]) + Line(songs[2]);
    kiv.WriteProfileFile(L"kiv.m3u", list);
    for (bool explicitSave : {false, true}) {
        HANDLE held = CreateFileW(m3u.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        bool started = Start();
        CloseHandle(held);
        ASSERT_TRUE(started);
        EXPECT_EQ(0, kiv.Send(HOST_GETCOUNT));
        ASSERT_EQ(1, kiv.InsertFile(0, songs[3]));
        EXPECT_EQ(1, kiv.Send(HOST_ISMODIFIED));
        if (explicitSave) {
            EXPECT_EQ(1, kiv.Send(HOST_SAVEPLAYLIST)) << "the module asked for it";
        }
        CloseAndWait();
        EXPECT_EQ(explicitSave ? Line(songs[3]) : list, kiv.ReadProfileFile(L"kiv.m3u"))
            << (explicitSave ? "saved on request" : "auto-save at close");
        EXPECT_FALSE(FileExists(m3u + L".tmp"));
    }
}

// What kiv.m3u can be when the player closes with a changed list: a link to
// the user's own list elsewhere (symbolic or hard), or a plain file beside
// which a crash left its temporary file, hidden, system and read-only.
TEST_F(PlaylistE2E, AtCloseTheListReachesTheFileBehindALinkAndPassesALeftover)
{
    std::wstring elsewhere = kiv.folder + L"lists\\";
    CreateDirectoryW(elsewhere.c_str(), 0);
    std::string old = Line(songs[0]);
    std::string changed = Line(songs[0]) + Line(songs[1]);
    DWORD const marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    struct Case {
        const char* what;
        std::wstring target;  // the file that must receive the list
    };
    const Case cases[] = {
        {"symbolic link", elsewhere + L"symbolic.m3u"},
        {"hard link", elsewhere + L"hard.m3u"},
        {"leftover temporary file", m3u},
    };
    for (const Case& k : cases) {
        std::string what = k.what;
        WriteBytes(k.target, old);
        bool made = true;
        if (what == "symbolic link")
            made = MakeLink(m3u, k.target, false);
        else if (what == "hard link")
            made = CreateHardLinkW(m3u.c_str(), k.target.c_str(), 0) != 0;
        else
            made = WriteBytes(m3u + L".tmp", "half a list") && SetFileAttributesW((m3u + L".tmp").c_str(), marks);
        if (!made) {
            std::cout << "not made here: " << k.what << "\n";
            continue;
        }
        ASSERT_TRUE(Start()) << k.what;
        EXPECT_EQ(1, kiv.Send(HOST_GETCOUNT)) << k.what;
        ASSERT_EQ(1, kiv.InsertFile(1, songs[1])) << k.what;
        CloseAndWait();
        EXPECT_EQ(changed, ReadBytesOrEmpty(k.target)) << k.what;
        EXPECT_EQ(changed, kiv.ReadProfileFile(L"kiv.m3u")) << k.what;
        EXPECT_EQ(0u, GetFileAttributesW(k.target.c_str()) & marks) << k.what;
        for (const std::wstring& folder : {kiv.profile, elsewhere}) {
            for (const std::wstring& name : EnumerationOrder(folder)) {
                EXPECT_EQ(std::wstring::npos, name.find(L".tmp")) << k.what << ": " << Narrow(name);
                EXPECT_EQ(std::wstring::npos, name.find(L".new")) << k.what << ": " << Narrow(name);
            }
        }
        // The link is still one: what is written behind it shows through it.
        WriteBytes(k.target, old);
        EXPECT_EQ(old, kiv.ReadProfileFile(L"kiv.m3u")) << k.what;
        if (what == "symbolic link")
            RemoveLink(m3u);
        else
            DeleteFileW(m3u.c_str());
    }
}

// A save into kiv.m3u, which is also the user's own list under another name
// (a hard link), was cut short while it wrote the file in place: half a list
// in it, the whole one beside it. The player starts with the whole list and
// puts it back under both names, with auto-save off as well.
TEST_F(PlaylistE2E, AListCutShortInAHardLinkedFileIsWholeAgainAtTheNextStart)
{
    std::wstring elsewhere = kiv.folder + L"lists\\";
    CreateDirectoryW(elsewhere.c_str(), 0);
    std::wstring mine = elsewhere + L"mine.m3u";
    std::string whole = Line(songs[0]) + Line(songs[1]) + Line(songs[2]);
    std::string half = whole.substr(0, Line(songs[0]).size() + 5);
    kiv.WriteProfileFile(L"kiv.m3u", half);
    ASSERT_TRUE(CreateHardLinkW(mine.c_str(), m3u.c_str(), 0));
    kiv.WriteProfileFile(L"kiv.m3u.new", whole);
    kiv.WriteProfileFile(L"profile.ini", "[Config]\r\nAutoSave=0\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(3, kiv.Send(HOST_GETCOUNT));
    EXPECT_EQ(0, kiv.Send(HOST_ISMODIFIED));
    CloseAndWait();
    EXPECT_EQ(whole, kiv.ReadProfileFile(L"kiv.m3u"));
    EXPECT_EQ(whole, ReadBytesOrEmpty(mine));
    EXPECT_FALSE(FileExists(m3u + L".new"));
    EXPECT_FALSE(FileExists(m3u + L".tmp"));
    DeleteFileW(mine.c_str());
}

}  // namespace
