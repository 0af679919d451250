// The main window's routing, driven in-process on one App.
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class DispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!theApp) {
            theApp = CreateApp();
            theApp->CreateMainWindow();
        }
    }
    void SetUp() override
    {
        app = theApp;
        window = app->window;
        ASSERT_NE(nullptr, window);
        ClearTracks();
    }
    void TearDown() override { ClearTracks(); }

    // Tracks made directly, so these tests depend on nothing but the routing.
    void AddTracks(int n)
    {
        for (int i = 0; i < n; i++) {
            Track* track = (Track*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Track));
            track->path = DuplicateString(L"C:\\Music\\missing.mp3");
            track->id = 1000 + i;
            app->playlist.tracks.Push(track);
        }
    }
    void ClearTracks()
    {
        TrackArray& tracks = app->playlist.tracks;
        for (int i = 0; i < tracks.count; i++)
            FreeAll(2, tracks.At(i)->path, tracks.At(i));
        tracks.Clear();
        app->playlist.current = -1;
    }
    // A folder of this process's own under the temp folder holding one empty file; the
    // test removes both.
    void MakeFolderWithFile(const wchar_t* folderName, const wchar_t* fileName, wchar_t* folder, wchar_t* file)
    {
        GetTempPathW(MAX_PATH, folder);
        wsprintfW(folder + lstrlenW(folder), L"%s-%lu", folderName, GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
        wsprintfW(file, L"%s\\%s", folder, fileName);
        HANDLE made = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, made);
        CloseHandle(made);
    }
    bool TakePosted(UINT message)
    {
        MSG posted;
        return PeekMessageW(&posted, window, message, message, PM_REMOVE) != 0;
    }

    App* app;
    HWND window;
};

TEST_F(DispatchTest, MainWindowIsHiddenTopLevelOfClassKiv)
{
    wchar_t name[16];
    GetClassNameW(window, name, 16);
    EXPECT_STREQ(L"Kiv", name);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(nullptr, GetParent(window));
    EXPECT_EQ(0, GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(IsWindowUnicode(window));
}

TEST_F(DispatchTest, UnusedCommandIdsOnlyReachDefaultProcessing)
{
    AddTracks(3);
    app->playlist.current = 1;
    const UINT ids[] = {0, 1, 255, 263, 300, 511};
    for (UINT id : ids) {
        EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0)) << id;
        EXPECT_EQ(1, app->playlist.current) << id;
    }
    EXPECT_FALSE(TakePosted(WM_CLOSE));
}

TEST_F(DispatchTest, ExitCommandOnlyPostsClose)
{
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_EXIT, 0));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(TakePosted(WM_CLOSE));
}

TEST_F(DispatchTest, CommandIdIsTheLowWordOnly)
{
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 1), 12345));
    EXPECT_TRUE(TakePosted(WM_CLOSE));
}

TEST_F(DispatchTest, TrackCommandChoosesOnlyExistingTracks)
{
    struct Case { int tracks; int current; int n; int expected; };
    const Case cases[] = {
        {0, 5, 0, -1},   // empty list: none
        {3, 0, 2, 2},    // valid index
        {3, 1, 3, 1},    // index at the count: unchanged
        {3, 1, 999, 1},  // far above: unchanged
    };
    for (const Case& c : cases) {
        ClearTracks();
        AddTracks(c.tracks);
        app->playlist.current = c.current;
        SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + c.n, 0);
        EXPECT_EQ(c.expected, app->playlist.current) << c.tracks << " tracks, n " << c.n;
    }
}

TEST_F(DispatchTest, CommandsBeforeStartUpIsOverWaitAndRunInTheOrderTheyCame)
{
    AddTracks(3);
    app->playlist.current = 0;
    app->started = false;
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + 2, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_EXIT, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + 1, 0));
    EXPECT_EQ(0, app->playlist.current) << "nothing ran yet";
    EXPECT_FALSE(TakePosted(WM_CLOSE));
    app->started = true;
    app->RunDeferred();
    EXPECT_EQ(1, app->playlist.current) << "the last command ran last";
    EXPECT_TRUE(TakePosted(WM_CLOSE));
    EXPECT_EQ(0, app->deferred.count);
    SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + 2, 0);
    EXPECT_EQ(2, app->playlist.current) << "once started, at once";
}

// Another program's request can come in while the tray icon is being added,
// before the stored list loads; that load would drop whatever was inserted.
TEST_F(DispatchTest, InsertRequestsBeforeStartUpIsOverAddNothing)
{
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    ASSERT_NO_FATAL_FAILURE(MakeFolderWithFile(L"kiv-dispatch", L"one.mp3", folder, file));

    app->playlist.modified = false;
    app->started = false;
    EXPECT_EQ(0, SendMessageW(window, HOST_INSERTFILE, 0, (LPARAM)file));
    EXPECT_EQ(0, SendMessageW(window, HOST_INSERTFOLDER, 0, (LPARAM)folder));
    EXPECT_EQ(0, app->playlist.Count());
    EXPECT_FALSE(app->playlist.modified);
    app->started = true;
    EXPECT_EQ(1, SendMessageW(window, HOST_INSERTFILE, 0, (LPARAM)file)) << "once started, the same file goes in";
    EXPECT_EQ(1, SendMessageW(window, HOST_INSERTFOLDER, 0, (LPARAM)folder));
    EXPECT_EQ(2, app->playlist.Count());
    app->playlist.modified = false;

    DeleteFileW(file);
    RemoveDirectoryW(folder);
}

TEST_F(DispatchTest, HostQueriesAreAnsweredByTheRouting)
{
    AddTracks(5);
    app->playlist.current = 4;
    app->playlist.modified = true;
    EXPECT_EQ(4, SendMessageW(window, HOST_GETCURRENT, 1, 0));
    EXPECT_EQ(-1, SendMessageW(window, HOST_GETCURRENT, 0, 0));
    EXPECT_EQ(-1, SendMessageW(window, HOST_GETCURRENT, 2, 0));
    EXPECT_EQ(5, SendMessageW(window, HOST_GETCOUNT, 0, 0));
    EXPECT_EQ(1, SendMessageW(window, HOST_ISMODIFIED, 0, 0));
    app->playlist.modified = false;
    EXPECT_EQ(0, SendMessageW(window, HOST_ISMODIFIED, 0, 0));
    EXPECT_EQ((LRESULT)app->bass.module, SendMessageW(window, HOST_GETAUDIOMODULE, 0, 0));
    EXPECT_EQ(0, SendMessageW(window, 0x8200, 1, 1));
    EXPECT_EQ(0, SendMessageW(window, 0x8201, 1, 1));
}

TEST_F(DispatchTest, OtherMouseMessagesOnTheIconDoNothing)
{
    AddTracks(2);
    app->playlist.current = 0;
    EXPECT_EQ(0, SendMessageW(window, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN));
    EXPECT_EQ(0, SendMessageW(window, WM_TRAYNOTIFY, 1, WM_MOUSEMOVE));
    EXPECT_EQ(0, SendMessageW(window, WM_TRAYNOTIFY, 1, WM_RBUTTONDOWN));
    EXPECT_EQ(0, app->playlist.current);
}

TEST_F(DispatchTest, BalloonTimerIsKilledWhenItFires)
{
    SetTimer(window, IDT_BALLOON, 60000, nullptr);
    SetTimer(window, 7, 60000, nullptr);
    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    SendMessageW(window, WM_TIMER, 7, 0);
    // KillTimer succeeds only for a timer that still exists.
    EXPECT_FALSE(KillTimer(window, IDT_BALLOON));
    EXPECT_TRUE(KillTimer(window, 7));
    EXPECT_EQ(nullptr, app->balloon.tip);
}

TEST_F(DispatchTest, StaleTrackEndWithoutStreamChangesNothing)
{
    AddTracks(3);
    app->playlist.current = 1;
    EXPECT_EQ(0, SendMessageW(window, WM_TRACKEND, 0x1234, 0));
    EXPECT_EQ(1, app->playlist.current);
}

// The open requests a second kiv.exe sends, here from this process itself: then the pointers
// are passed as they are, and the sizes too are checked before anything is read.
TEST_F(DispatchTest, OpenRequestsAreCheckedWholeBeforeAnythingIsAdded)
{
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    ASSERT_NO_FATAL_FAILURE(MakeFolderWithFile(L"kiv-open", L"asked.mp3", folder, file));

    wchar_t* profile = ProfilePath(L"");
    auto request = [&](const std::wstring& from, const std::wstring& path) {
        std::vector<wchar_t> units(from.begin(), from.end());
        units.push_back(0);
        units.insert(units.end(), path.begin(), path.end());
        units.push_back(0);
        return units;
    };
    std::vector<wchar_t> good = request(profile, file);
    std::wstring lower = profile;
    CharLowerBuffW(&lower[0], (DWORD)lower.size());
    std::vector<wchar_t> other = request(L"C:\\another copy\\profile\\", file);
    std::vector<wchar_t> huge(OPEN_REQUEST_UNITS + 64, L'a');
    std::copy(good.begin(), good.end(), huge.begin());
    huge.back() = 0;
    auto send = [&](ULONG_PTR data, const void* block, DWORD bytes) {
        COPYDATASTRUCT copy = {data, bytes, (void*)block};
        return SendMessageW(window, WM_COPYDATA, 0, (LPARAM)&copy);
    };
    DWORD goodBytes = (DWORD)(good.size() * sizeof(wchar_t));
    AddTracks(2);

    app->started = false;
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, good.data(), goodBytes)) << "the sender tries again later";
    app->started = true;
    EXPECT_EQ(0, SendMessageW(window, WM_COPYDATA, 0, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_COPYDATA, 0, 0x10)) << "a record that cannot be read";
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, (void*)0x10, goodBytes)) << "data that cannot be read";
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, nullptr, 0));
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, good.data(), goodBytes - 1));
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, good.data(), goodBytes - sizeof(wchar_t))) << "no terminator";
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC + 1, good.data(), goodBytes));
    EXPECT_EQ(0, send(0, good.data(), goodBytes));
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, other.data(), (DWORD)(other.size() * sizeof(wchar_t))));
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, huge.data(), (DWORD)(huge.size() * sizeof(wchar_t))));
    EXPECT_EQ(2, app->playlist.Count());
    EXPECT_EQ(-1, app->playlist.current);

    std::vector<wchar_t> asked = request(lower, file);
    EXPECT_EQ(1, send(OPEN_REQUEST_MAGIC, asked.data(), (DWORD)(asked.size() * sizeof(wchar_t))))
        << "the profile folder as Windows compares names";
    ASSERT_EQ(3, app->playlist.Count());
    EXPECT_STREQ(file, app->playlist.TrackAt(2)->path);
    EXPECT_EQ(2, app->playlist.current) << "the first added is the one to play";
    std::vector<wchar_t> relative = request(profile, L"asked.mp3");
    EXPECT_EQ(1, send(OPEN_REQUEST_MAGIC, relative.data(), (DWORD)(relative.size() * sizeof(wchar_t))));
    EXPECT_EQ(3, app->playlist.Count()) << "a relative path is not taken";

    FreeString(profile);
    app->playlist.modified = false;
    DeleteFileW(file);
    RemoveDirectoryW(folder);
}

}  // namespace
