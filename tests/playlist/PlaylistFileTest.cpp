// The playlist file: how lines become tracks, what a write puts on disk, the
// UTF-8 form for paths the ANSI code page cannot hold, and the start-up load
// and close-time save of "kiv.m3u" in the profile folder.
#include "Scratch.h"
#include "app/App.h"
#include "app/PathText.h"
#include "playlist/PlaylistFile.h"
#include "playlist/TextLineFile.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

std::string const bom = "\xEF\xBB\xBF";

class PlaylistFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetExtensions(list, {L".mp3", L".ogg"});
        a = dir.File(L"a.mp3");
        b = dir.File(L"b.mp3");
        c = dir.File(L"c.ogg");
        m3u = dir.At(L"list.m3u");
    }
    void Load(const std::string& bytes)
    {
        WriteBytes(m3u, bytes);
        list.LoadFile(m3u.c_str());
    }
    std::string Saved()
    {
        EXPECT_TRUE(list.SaveFile(m3u.c_str()));
        return ReadBytesOrEmpty(m3u);
    }

    ScratchFolder dir{L"file"};
    Playlist list;
    std::wstring a, b, c, m3u;
};

std::string Line(const std::wstring& path) { return Ansi(path) + "\r\n"; }

TEST_F(PlaylistFile, LineRules)
{
    std::string A = Ansi(a), B = Ansi(b), C = Ansi(c);
    std::string gone = Ansi(dir.At(L"gone.mp3")), notes = Ansi(dir.File(L"notes.txt"));
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> tracks;
        std::string written;  // what a save writes: every line CR LF, empty lines gone
    };
    const Case cases[] = {
        {"CR LF lines", A + "\r\n" + B + "\r\n", {a, b}, A + "\r\n" + B + "\r\n"},
        {"no line end on the last line", A + "\r\n" + B, {a, b}, A + "\r\n" + B + "\r\n"},
        {"an empty line", A + "\r\n\r\n" + B + "\r\n", {a, b}, A + "\r\n" + B + "\r\n"},
        {"extended M3U", "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n" + A + "\r\n#EXTINF:5,B\r\n" + B + "\r\n", {a, b},
         "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n" + A + "\r\n#EXTINF:5,B\r\n" + B + "\r\n"},
        {"a zero byte ends the text", A + "\r\n" + B + std::string(1, '\0') + "\r\n" + C + "\r\n", {a, b},
         A + "\r\n" + B + "\r\n"},
        {"zero byte first", std::string(1, '\0') + A + "\r\n", {}, ""},
        {"bare LF", A + "\n" + B + "\n" + C, {a, b, c}, A + "\r\n" + B + "\r\n" + C + "\r\n"},
        {"mixed line ends", A + "\n" + B + "\r\n" + C + "\r\n", {a, b, c}, A + "\r\n" + B + "\r\n" + C + "\r\n"},
        {"LF at the start", "\n\n" + A + "\n", {a}, A + "\r\n"},
        {"a CR that ends the file stays on the line", A + "\r\n" + B + "\r", {a}, A + "\r\n" + B + "\r\r\n"},
        {"missing file and refused extension", A + "\r\n" + gone + "\r\n" + notes + "\r\n" + B + "\r\n", {a, b},
         A + "\r\n" + gone + "\r\n" + notes + "\r\n" + B + "\r\n"},
        {"the same file twice", A + "\r\n" + A + "\r\n", {a, a}, A + "\r\n" + A + "\r\n"},
        {"an empty file", "", {}, ""},
    };
    for (const Case& k : cases) {
        Load(k.bytes);
        EXPECT_EQ(k.tracks, TrackPaths(list)) << k.what;
        EXPECT_EQ(k.tracks.empty() ? -1 : 0, list.current) << k.what;
        EXPECT_EQ(k.written, Saved()) << k.what;
    }
}

TEST_F(PlaylistFile, LinesThatDoNotLoadAreWrittenBackInTheirPlaces)
{
    // Not loaded: a directive, files that are not there (their drive may be
    // offline), a file whose extension is not accepted, and a line of blanks.
    std::wstring text = dir.File(L"notes.txt");
    std::string away1 = Ansi(dir.At(L"away\\1.mp3")), away2 = Ansi(dir.At(L"away\\2.mp3"));
    std::string file = "#EXTM3U\r\n" + away1 + "\r\n" + Line(a) + "#EXTINF:5,B\r\n" + Line(text) + "\r\n" +
                       "  \r\n" + Line(b) + away2 + "\r\n";
    Load(file);
    EXPECT_EQ((std::vector<std::wstring>{a, b}), TrackPaths(list));
    EXPECT_EQ(0, list.current);
    EXPECT_EQ(6, list.UnloadedCount());
    // Every line in its place; the empty line goes.
    std::string expected = "#EXTM3U\r\n" + away1 + "\r\n" + Line(a) + "#EXTINF:5,B\r\n" + Line(text) + "  \r\n" +
                           Line(b) + away2 + "\r\n";
    EXPECT_EQ(expected, Saved());

    // A track put in goes after the lines kept before the first track, and
    // after the lines kept with the track before it.
    list.InsertFile(c.c_str(), 0);
    list.InsertFile(c.c_str(), 2);
    EXPECT_EQ("#EXTM3U\r\n" + away1 + "\r\n" + Line(c) + Line(a) + "#EXTINF:5,B\r\n" + Line(text) + "  \r\n" +
                  Line(c) + Line(b) + away2 + "\r\n",
              Saved());

    // The lines kept after a track move with it and go with it.
    Track* first = list.TrackAt(1);  // a, with its three lines
    list.tracks.RemoveAt(1);
    list.tracks.Push(first);
    EXPECT_EQ("#EXTM3U\r\n" + away1 + "\r\n" + Line(c) + Line(c) + Line(b) + away2 + "\r\n" + Line(a) +
                  "#EXTINF:5,B\r\n" + Line(text) + "  \r\n",
              Saved());
    EXPECT_EQ(6, list.UnloadedCount());
    FreeTrack(list.TrackAt(3));
    list.tracks.RemoveAt(3);
    EXPECT_EQ(3, list.UnloadedCount());
    EXPECT_EQ("#EXTM3U\r\n" + away1 + "\r\n" + Line(c) + Line(c) + Line(b) + away2 + "\r\n", Saved());

    // Clear lets all of them go.
    list.Clear();
    EXPECT_EQ(0, list.UnloadedCount());
    EXPECT_EQ("", Saved());
}

TEST_F(PlaylistFile, AListWhoseTracksAreAllAwayIsWrittenBackWhole)
{
    std::string file = Ansi(dir.At(L"away\\1.mp3")) + "\r\n" + Ansi(dir.At(L"away\\2.ogg")) + "\r\n";
    Load(file);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(-1, list.current);
    EXPECT_EQ(2, list.UnloadedCount());
    EXPECT_EQ(file, Saved());
}

TEST_F(PlaylistFile, AnOfflineFolderKeepsItsLinesAndLoadsAgainWhenItIsBack)
{
    // Twenty lines, four of them in an artist folder that is then moved away,
    // as a drive that is not there at start.
    std::string file;
    std::vector<std::wstring> all;
    for (int i = 0; i < 20; i++) {
        std::wstring artist = i >= 8 && i < 12 ? L"Artist B" : L"Artist A";
        all.push_back(dir.File(L"music\\" + artist + L"\\" + std::to_wstring(i) + L".mp3"));
        file += Line(all.back());
    }
    std::wstring folder = dir.At(L"music\\Artist B"), away = dir.At(L"Artist B away");
    ASSERT_TRUE(MoveFileW(folder.c_str(), away.c_str()));
    Load(file);
    EXPECT_EQ(16, list.Count());
    EXPECT_EQ(4, list.UnloadedCount());
    EXPECT_EQ(file, Saved());
    ASSERT_TRUE(MoveFileW(away.c_str(), folder.c_str()));
    list.LoadFile(m3u.c_str());
    EXPECT_EQ(all, TrackPaths(list));
    EXPECT_EQ(0, list.UnloadedCount());
}

TEST_F(PlaylistFile, WriteOverALongerFileCutsItsTail)
{
    WriteBytes(m3u, std::string(20000, 'x') + "\r\n");
    list.InsertFile(a.c_str(), 0);
    EXPECT_EQ(Line(a), Saved());
    EXPECT_FALSE(list.modified);
}

TEST_F(PlaylistFile, EmptyListWritesAnEmptyFile)
{
    WriteBytes(m3u, Line(a));
    EXPECT_EQ("", Saved());
    EXPECT_TRUE(FileExists(m3u));
}

TEST_F(PlaylistFile, RelativePathsResolveAgainstTheCurrentFolderAndStayRelative)
{
    dir.File(L"music\\rel.mp3");
    wchar_t saved[MAX_PATH * 2] = {0};
    GetCurrentDirectoryW(MAX_PATH * 2, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path.c_str()));
    Load("music\\rel.mp3\r\nmusic\\none.mp3\r\n" + Ansi(a) + "\r\n");
    std::string written = Saved();
    SetCurrentDirectoryW(saved);
    EXPECT_EQ((std::vector<std::wstring>{L"music\\rel.mp3", a}), TrackPaths(list));
    EXPECT_EQ("music\\rel.mp3\r\nmusic\\none.mp3\r\n" + Line(a), written);
}

TEST_F(PlaylistFile, PathsTheCodePageHoldsAreWrittenInItWithoutMark)
{
    std::wstring name = NameInsideAnsi();
    ASSERT_FALSE(name.empty());
    std::wstring local = dir.File(name + L".mp3");
    Load(Ansi(local) + "\r\n" + Ansi(a) + "\r\n");
    ASSERT_EQ((std::vector<std::wstring>{local, a}), TrackPaths(list));
    EXPECT_EQ(Ansi(local) + "\r\n" + Line(a), Saved());
}

TEST_F(PlaylistFile, PathsOutsideTheCodePageSwitchTheWholeFileToUtf8)
{
    std::wstring name = NameOutsideAnsi();
    ASSERT_FALSE(name.empty()) << "no test name outside code page " << GetACP();
    std::wstring foreign = dir.File(name + L".mp3");
    list.InsertFile(a.c_str(), 0);
    list.InsertFile(foreign.c_str(), 1);
    list.InsertFile(b.c_str(), 2);
    std::string written = Saved();
    EXPECT_EQ(bom + Utf8(a) + "\r\n" + Utf8(foreign) + "\r\n" + Utf8(b) + "\r\n", written);

    // The next start reads it back whole.
    Playlist next;
    SetExtensions(next, {L".mp3"});
    next.LoadFile(m3u.c_str());
    EXPECT_EQ((std::vector<std::wstring>{a, foreign, b}), TrackPaths(next));
}

TEST_F(PlaylistFile, BestFitLookalikesCountAsOutsideTheCodePage)
{
    // U+0100 has a best-fit "A" in the Western code pages; written that way
    // the path would name another file.
    std::wstring tricky = dir.File(L"\x0100\x0101.mp3");
    list.InsertFile(tricky.c_str(), 0);
    std::string written = Saved();
    if (FitsAnsi(tricky))
        EXPECT_EQ(Line(tricky), written);
    else
        EXPECT_EQ(bom + Utf8(tricky) + "\r\n", written);
    Playlist next;
    SetExtensions(next, {L".mp3"});
    next.LoadFile(m3u.c_str());
    EXPECT_EQ(std::vector<std::wstring>{tricky}, TrackPaths(next));
}

TEST_F(PlaylistFile, FileWithTheUtf8MarkIsReadAsUtf8)
{
    std::wstring name = NameInsideAnsi() + NameOutsideAnsi();
    std::wstring song = dir.File(name + L".mp3");
    Load(bom + Utf8(song) + "\n" + Utf8(a) + "\r\n");
    EXPECT_EQ((std::vector<std::wstring>{song, a}), TrackPaths(list));
}

TEST_F(PlaylistFile, WithoutTheMarkUtf8BytesAreAnsiText)
{
    // Only the mark makes a file UTF-8: the same bytes without it are read in
    // the code page, as any other playlist.
    std::string bytes = Utf8(a) + "\r\n" + "\xEF\xBB\xBF" + Utf8(b) + "\r\n";
    TextLineFile file;
    WriteBytes(m3u, bytes);
    ASSERT_EQ(1, file.Read(m3u.c_str()));
    ASSERT_EQ(2, file.lines.count);
    EXPECT_EQ(a, std::wstring(file.lines.At(0)));
    wchar_t expected[512] = {0};
    std::string second = "\xEF\xBB\xBF" + Utf8(b);
    MultiByteToWideChar(CP_ACP, 0, second.c_str(), -1, expected, 512);
    EXPECT_STREQ(expected, file.lines.At(1));
}

TEST(TextLineFileRead, MissingFileIsNotOpened)
{
    TextLineFile file;
    EXPECT_EQ(0, file.Read(L"Z:\\no\\such\\file.m3u"));
    EXPECT_EQ(0, file.lines.count);
}

// Start-up load and close-time save through the one App, on the profile
// folder beside the test executable.
class StartupPlaylist : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = CreateApp();
        theApp = app;
        SetExtensions(app->playlist, {L".mp3"});
        a = music.File(L"a.mp3");
        b = music.File(L"b.mp3");
        m3u = profile.At(L"kiv.m3u");
    }
    void TearDown() override
    {
        theApp = nullptr;
        delete app;
    }

    ProfileFolder profile;
    ScratchFolder music{L"music"};
    App* app = nullptr;
    std::wstring a, b, m3u;
};

TEST_F(StartupPlaylist, LoadsTheFileAndClearsModified)
{
    WriteBytes(m3u, "#EXTM3U\r\n" + Line(a) + Line(b));
    LoadStartupPlaylist();
    EXPECT_EQ((std::vector<std::wstring>{a, b}), TrackPaths(app->playlist));
    EXPECT_EQ(0, app->playlist.current);
    EXPECT_FALSE(app->playlist.modified);
}

TEST_F(StartupPlaylist, ListsAFolderNamedLikeTheFile)
{
    profile.File(L"kiv.m3u\\x.mp3");
    LoadStartupPlaylist();
    EXPECT_EQ(std::vector<std::wstring>{m3u + L"\\x.mp3"}, TrackPaths(app->playlist));
    EXPECT_FALSE(app->playlist.modified);
}

TEST_F(StartupPlaylist, NothingThereOrUnreadableGivesAnEmptyUnchangedList)
{
    LoadStartupPlaylist();
    EXPECT_EQ(0, app->playlist.Count());
    EXPECT_EQ(-1, app->playlist.current);
    EXPECT_FALSE(app->playlist.modified);

    WriteBytes(m3u, Line(a));
    HANDLE held = CreateFileW(m3u.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    LoadStartupPlaylist();
    CloseHandle(held);
    EXPECT_EQ(0, app->playlist.Count());
    EXPECT_FALSE(app->playlist.modified);
}

TEST_F(StartupPlaylist, AutoSaveWritesOnlyAChangedListWithAutoSaveOn)
{
    std::string old = "#EXTM3U\r\n" + Line(a);
    struct Case {
        bool modified;
        bool autoSave;
        bool written;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& k : cases) {
        WriteBytes(m3u, old);
        LoadStartupPlaylist();
        app->playlist.InsertFile(b.c_str(), 1);
        app->playlist.modified = k.modified;
        app->playlist.autoSave = k.autoSave;
        AutoSavePlaylist();
        EXPECT_EQ(k.written ? "#EXTM3U\r\n" + Line(a) + Line(b) : old, ReadBytesOrEmpty(m3u))
            << "modified " << k.modified << " autoSave " << k.autoSave;
        EXPECT_EQ(k.modified && !k.written, app->playlist.modified);
    }
}

// What a file looks like from outside, without reading it all: the path its
// name resolves to, its size and its first bytes.
std::string Fingerprint(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                              OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return "(does not open)";
    wchar_t final[1024] = {0};
    GetFinalPathNameByHandleW(file, final, 1024, 0);
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    char head[4096];
    DWORD read = 0;
    ReadFile(file, head, sizeof(head), &read, 0);
    CloseHandle(file);
    return Narrow(final) + " " + std::to_string(size.QuadPart) + " " + std::string(head, read);
}

TEST_F(StartupPlaylist, AListNotReadWholeIsNotWrittenOverAtClose)
{
    std::string old = "#EXTM3U\r\n" + Line(a);
    HANDLE held = INVALID_HANDLE_VALUE;
    struct Case {
        const char* what;
        // Makes kiv.m3u; false when this system cannot make the case.
        std::function<bool()> prepare;
    };
    const Case cases[] = {
        {"held open without sharing by another program at start-up",
         [&] {
             WriteBytes(m3u, old);
             held = CreateFileW(m3u.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
             return held != INVALID_HANDLE_VALUE;
         }},
        {"too large to be held in memory",
         [&] {
             // Sparse: the size costs no disk space.
             WriteBytes(m3u, old);
             HANDLE file = CreateFileW(m3u.c_str(), GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
             LARGE_INTEGER size;
             size.QuadPart = 0x20000100;
             bool made = SetFilePointerEx(file, size, 0, FILE_BEGIN) && SetEndOfFile(file);
             CloseHandle(file);
             return made;
         }},
        {"saved as UTF-16, which reads as one line cut at the first zero byte",
         [&] {
             std::wstring text = L"\uFEFF" + a + L"\r\n" + b + L"\r\n";
             std::string bytes;
             for (wchar_t unit : text) {
                 bytes += (char)(unit & 0xFF);
                 bytes += (char)(unit >> 8);
             }
             return WriteBytes(m3u, bytes);
         }},
    };
    for (const Case& k : cases) {
        DeleteFileW(m3u.c_str());
        if (!k.prepare()) {
            std::cout << "not made here: " << k.what << "\n";
            continue;
        }
        LoadStartupPlaylist();
        if (held != INVALID_HANDLE_VALUE) {
            // The other program lets go while the player runs.
            CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
        }
        std::string before = Fingerprint(m3u);
        EXPECT_TRUE(app->playlist.partlyLoaded) << k.what;
        EXPECT_FALSE(app->playlist.modified) << k.what;
        app->playlist.InsertFile(b.c_str(), app->playlist.Count());
        AutoSavePlaylist();
        EXPECT_EQ(before, Fingerprint(m3u)) << k.what << ": the stored list is left as it was";
        EXPECT_TRUE(app->playlist.modified) << k.what;
    }
    DeleteFileW(m3u.c_str());
}

TEST_F(StartupPlaylist, AnExplicitSaveStillWritesAListNotReadWhole)
{
    WriteBytes(m3u, "#EXTM3U\r\n" + Line(a));
    HANDLE held = CreateFileW(m3u.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    LoadStartupPlaylist();
    CloseHandle(held);
    app->playlist.InsertFile(b.c_str(), 0);
    EXPECT_TRUE(app->playlist.SaveFile(m3u.c_str())) << "the user asked for it";
    EXPECT_EQ(Line(b), ReadBytesOrEmpty(m3u));
    EXPECT_FALSE(app->playlist.partlyLoaded);
    // From then on the file holds the list, and changes are saved at close.
    app->playlist.InsertFile(a.c_str(), 1);
    AutoSavePlaylist();
    EXPECT_EQ(Line(b) + Line(a), ReadBytesOrEmpty(m3u));
}

TEST_F(StartupPlaylist, AMissingFileIsCreatedAtClose)
{
    LoadStartupPlaylist();
    EXPECT_FALSE(app->playlist.partlyLoaded);
    app->playlist.InsertFile(a.c_str(), 0);
    AutoSavePlaylist();
    EXPECT_EQ(Line(a), ReadBytesOrEmpty(m3u));
}

// A save into a file with a second name (a hard link) writes it in place
// once the whole new list is on disk beside it as "<file>.new"; a crash in
// between leaves half a list in the file. The next start puts the whole list
// back, whether or not auto-save is on. Beside kiv.m3u means beside the file
// a symbolic link named so leads to.
TEST_F(StartupPlaylist, ASaveCutShortInAFileWithTwoNamesIsFinishedAtStart)
{
    ScratchFolder lists{L"lists"};
    std::string whole = Line(a) + Line(b);
    std::string half = whole.substr(0, Line(a).size() + 4);
    struct Case {
        const char* what;
        std::wstring target;  // the file kiv.m3u leads to
        std::wstring second;  // another name of it, if any
        bool autoSave;
    };
    const Case cases[] = {
        {"hard link", m3u, lists.At(L"mine.m3u"), true},
        {"hard link, auto-save off", m3u, lists.At(L"mine.m3u"), false},
        {"one name left (the other removed since)", m3u, L"", true},
        {"symbolic link to a file with two names", lists.At(L"mine.m3u"), lists.At(L"other.m3u"), true},
    };
    for (const Case& k : cases) {
        bool symbolic = k.target != m3u;
        WriteBytes(k.target, half);
        if (!k.second.empty()) {
            ASSERT_TRUE(CreateHardLinkW(k.second.c_str(), k.target.c_str(), 0)) << k.what;
        }
        if (symbolic && !MakeLink(m3u, k.target, false)) {
            std::cout << "not made here: " << k.what << "\n";
            continue;
        }
        WriteBytes(k.target + L".new", whole);
        app->playlist.autoSave = k.autoSave;
        LoadStartupPlaylist();
        EXPECT_EQ((std::vector<std::wstring>{a, b}), TrackPaths(app->playlist)) << k.what;
        EXPECT_FALSE(app->playlist.modified) << k.what;
        EXPECT_FALSE(app->playlist.partlyLoaded) << k.what;
        for (const std::wstring& name : {m3u, k.target, k.second}) {
            if (!name.empty()) {
                EXPECT_EQ(whole, ReadBytesOrEmpty(name)) << k.what << ": " << Narrow(name);
            }
        }
        EXPECT_FALSE(FileExists(k.target + L".new")) << k.what;
        EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, profile.Names()) << k.what;
        if (symbolic)
            RemoveLink(m3u);
        for (const std::wstring& name : {m3u, k.target, k.second})
            DeleteFileW(name.c_str());
    }
    EXPECT_EQ(std::vector<std::wstring>{}, lists.Names());
}

// While another program holds the file, the whole list is read from beside
// it, and stays there until a save has put a whole list into the file.
TEST_F(StartupPlaylist, ACutShortSaveThatCannotBeFinishedAtStartIsReadFromBeside)
{
    ScratchFolder lists{L"lists"};
    std::wstring mine = lists.At(L"mine.m3u");
    std::string whole = Line(a) + Line(b);
    std::string half = whole.substr(0, Line(a).size() + 4);
    WriteBytes(m3u, half);
    ASSERT_TRUE(CreateHardLinkW(mine.c_str(), m3u.c_str(), 0));
    WriteBytes(m3u + L".new", whole);
    HANDLE held = CreateFileW(mine.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    LoadStartupPlaylist();
    CloseHandle(held);
    EXPECT_EQ((std::vector<std::wstring>{a, b}), TrackPaths(app->playlist));
    EXPECT_FALSE(app->playlist.partlyLoaded);
    EXPECT_FALSE(app->playlist.modified);
    EXPECT_EQ(half, ReadBytesOrEmpty(mine));
    EXPECT_EQ(whole, ReadBytesOrEmpty(m3u + L".new"));

    app->playlist.InsertFile(a.c_str(), 2);
    AutoSavePlaylist();
    EXPECT_EQ(whole + Line(a), ReadBytesOrEmpty(m3u));
    EXPECT_EQ(whole + Line(a), ReadBytesOrEmpty(mine));
    EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, profile.Names());
    DeleteFileW(m3u.c_str());
}

// Beside no file there is no save to finish; the next save, which puts a
// whole list into the file, removes what is there, so an older list never
// comes back over a newer one.
TEST_F(StartupPlaylist, AWholeListBesideNoFileIsNotLoadedAndGoesAtTheNextSave)
{
    WriteBytes(m3u + L".new", Line(a) + Line(b));
    LoadStartupPlaylist();
    EXPECT_EQ(0, app->playlist.Count());
    app->playlist.InsertFile(b.c_str(), 0);
    AutoSavePlaylist();
    EXPECT_EQ(Line(b), ReadBytesOrEmpty(m3u));
    EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, profile.Names());
    LoadStartupPlaylist();
    EXPECT_EQ(std::vector<std::wstring>{b}, TrackPaths(app->playlist));
}

TEST_F(StartupPlaylist, CloseAndEndSessionWriteTheChangedList)
{
    WriteBytes(m3u, "#EXTM3U\r\n" + Line(a));
    ASSERT_NE(nullptr, app->CreateMainWindow());
    ASSERT_EQ(1, app->playlist.Count());
    app->playlist.InsertFile(b.c_str(), 0);

    SendMessageW(app->window, WM_ENDSESSION, 0, 0);
    EXPECT_EQ("#EXTM3U\r\n" + Line(b) + Line(a), ReadBytesOrEmpty(m3u));
    EXPECT_TRUE(IsWindow(app->window));
    EXPECT_FALSE(app->playlist.modified);

    app->playlist.InsertFile(b.c_str(), 2);
    HWND window = app->window;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    app->window = nullptr;
    EXPECT_EQ("#EXTM3U\r\n" + Line(b) + Line(a) + Line(b), ReadBytesOrEmpty(m3u));
    MSG quit;
    PeekMessageW(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
}

}  // namespace
