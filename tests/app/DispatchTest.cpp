// The main window's routing, driven in-process on one App.
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include <shellapi.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One App and its window serve the whole suite, so whatever a test leaves in the app's fields or
// in the window's message queue is there for the next one. SetUp and TearDown reset only the
// tracks and the current index; the tests that clear started set it to true again before they end.
class DispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // CreateApp runs only when theApp is still null, so an App made earlier in the process is
        // used as it stands, window included.
        if (!theApp) {
            theApp = CreateApp();
            theApp->CreateMainWindow();
        }
    }
    void SetUp() override
    {
        app = theApp;
        window = app->window;
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends messages to a
        // null window.
        ASSERT_NE(nullptr, window);
        ClearTracks();
    }
    void TearDown() override { ClearTracks(); }

    // Tracks made directly, so these tests depend on nothing but the routing.
    void AddTracks(int n)
    {
        for (int i = 0; i < n; i++) {
            // The record and its path are two heap blocks, and ClearTracks frees both. Zeroed
            // memory leaves the fields not set here at 0.
            Track* track = (Track*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Track));
            track->path = DuplicateString(L"C:\\Music\\missing.mp3");
            track->id = 1000 + i;
            // Pushing into the array itself leaves the current index and the modified flag
            // untouched; tests count on finding -1 and their own values there afterwards.
            app->playlist.tracks.Push(track);
        }
    }
    void ClearTracks()
    {
        // The blocks have to be freed while the array still holds them: Clear drops the pointers
        // without freeing what they point to.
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
        // GetTempPathW ends its result with a backslash, so the folder name can be appended
        // directly. Both buffers come from the caller.
        GetTempPathW(MAX_PATH, folder);
        wsprintfW(folder + lstrlenW(folder), L"%s-%lu", folderName, GetCurrentProcessId());
        // Fails when the folder already exists. An ASSERT in a helper leaves only the helper,
        // which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
        wsprintfW(file, L"%s\\%s", folder, fileName);
        HANDLE made = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, made);
        // The file was opened without sharing, so it must be closed before the app can open it or
        // the test can delete it.
        CloseHandle(made);
    }
    // Looks for a single message kind without waiting and takes one such message out of the queue.
    // Taking a WM_CLOSE this way means it is never dispatched, so the shared window outlives the
    // test.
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
    // The middle one of three tracks: a step in either direction would show.
    app->playlist.current = 1;
    // The main menu uses 256 to 262, so 255 and 263 are its nearest neighbours on either side.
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
    // The command may only post WM_CLOSE. Had it sent the message, the close would already have
    // been handled when SendMessageW returned.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(TakePosted(WM_CLOSE));
}

TEST_F(DispatchTest, CommandIdIsTheLowWordOnly)
{
    // A high word of 1 is how Windows marks a command from an accelerator key, and lParam would
    // carry a control's handle. Neither may change which command runs.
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
        // AddTracks appends, so without this the third case would start with six tracks and index
        // 3 would be valid.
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
    // While started is false the window keeps commands in app->deferred and answers 0.
    app->started = false;
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + 2, 0));
    // The exit command stands between two track commands, so the test also shows that commands of
    // different kinds share one queue.
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_EXIT, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + 1, 0));
    EXPECT_EQ(0, app->playlist.current) << "nothing ran yet";
    EXPECT_FALSE(TakePosted(WM_CLOSE));
    app->started = true;
    app->RunDeferred();
    // The tracks asked for were 2 and then 1. Ending at 1 proves the order; running them backwards
    // would end at 2.
    EXPECT_EQ(1, app->playlist.current) << "the last command ran last";
    EXPECT_TRUE(TakePosted(WM_CLOSE));
    // The queue must be empty afterwards, or a later run would repeat the same commands.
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
    // The answer 0 tells the sender that nothing was inserted, and the modified flag must stay
    // clear as well.
    EXPECT_EQ(0, SendMessageW(window, HOST_INSERTFILE, 0, (LPARAM)file));
    EXPECT_EQ(0, SendMessageW(window, HOST_INSERTFOLDER, 0, (LPARAM)folder));
    EXPECT_EQ(0, app->playlist.Count());
    EXPECT_FALSE(app->playlist.modified);
    app->started = true;
    EXPECT_EQ(1, SendMessageW(window, HOST_INSERTFILE, 0, (LPARAM)file)) << "once started, the same file goes in";
    EXPECT_EQ(1, SendMessageW(window, HOST_INSERTFOLDER, 0, (LPARAM)folder));
    // One track came from the file request and one from the folder's only file. It is the same
    // file both times, so a duplicate path is kept.
    EXPECT_EQ(2, app->playlist.Count());
    app->playlist.modified = false;

    // The file goes first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW(file);
    RemoveDirectoryW(folder);
}

TEST_F(DispatchTest, HostQueriesAreAnsweredByTheRouting)
{
    AddTracks(5);
    // The last index, 4, differs from the count, 5, so the two answers cannot be mistaken for each
    // other.
    app->playlist.current = 4;
    app->playlist.modified = true;
    // The index is given only for a wParam of 1; with 0 or 2 the answer is -1 although a track is
    // current.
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
    // No MenuWatch is running here, so a menu opened by mistake would hold SendMessageW in its
    // modal loop instead of letting it return.
    EXPECT_EQ(0, SendMessageW(window, WM_TRAYNOTIFY, 1, WM_LBUTTONDOWN));
    EXPECT_EQ(0, SendMessageW(window, WM_TRAYNOTIFY, 1, WM_MOUSEMOVE));
    EXPECT_EQ(0, SendMessageW(window, WM_TRAYNOTIFY, 1, WM_RBUTTONDOWN));
    EXPECT_EQ(0, app->playlist.current);
}

// The menus the tray opens, watched as the system shows them: each popup
// announces itself to the owner with WM_INITMENUPOPUP; a thread timer, which
// runs inside the menu's modal loop, notes where it stands and closes it.
struct MenuWatch {
    // The hook and timer callbacks get no pointer of ours, so they find the watch through this.
    // Only one watch may exist at a time; null makes both callbacks do nothing.
    static MenuWatch* current;
    HWND owner = nullptr;
    HHOOK hook = nullptr;
    UINT_PTR timer = 0;
    std::vector<char> kinds;  // 'm' main menu, 't' track menu, in the order opened
    // One rectangle for each menu closed, in step with kinds: places[0] belongs to the menu noted
    // in kinds[0].
    std::vector<RECT> places;

    explicit MenuWatch(HWND window) : owner(window)
    {
        current = this;
        // WH_CALLWNDPROC sees messages that are sent, before the window procedure gets them. The
        // hook covers the calling thread only, so the watch must be made on the window's own
        // thread.
        hook = SetWindowsHookExW(WH_CALLWNDPROC, Seen, nullptr, GetCurrentThreadId());
        // A timer without a window gets its id from the system, and the destructor needs that id
        // to stop it. It repeats every 30 ms until then.
        timer = SetTimer(nullptr, 0, 30, Close);
    }
    ~MenuWatch()
    {
        KillTimer(nullptr, timer);
        UnhookWindowsHookEx(hook);
        current = nullptr;
    }
    static LRESULT CALLBACK Seen(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* sent = (const CWPSTRUCT*)lParam;
        if (code == HC_ACTION && current && sent->hwnd == current->owner && sent->message == WM_INITMENUPOPUP) {
            // WM_INITMENUPOPUP carries the menu's handle in wParam. The id of the first item is
            // enough to tell the two menus apart; a '?' makes the comparison in the test fail.
            UINT first = GetMenuItemID((HMENU)sent->wParam, 0);
            current->kinds.push_back(first == IDM_SHOWWINDOW ? 'm' : first >= IDM_TRACKBASE ? 't' : '?');
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK Close(HWND, UINT, UINT_PTR, DWORD)
    {
        // "#32768" is the window class Windows gives to popup menus.
        HWND popup = FindWindowW(L"#32768", nullptr);
        // If the menu is not on screen yet, the next tick tries again.
        if (!popup || !IsWindowVisible(popup) || !current)
            return;
        RECT place;
        // The place has to be read before EndMenu, because the popup window is gone afterwards.
        GetWindowRect(popup, &place);
        current->places.push_back(place);
        EndMenu();
    }
    // Delivers what was posted to the window, as the message loop would.
    void Pump()
    {
        // Filtering by owner leaves the thread timer's messages alone. A dispatched message that
        // opens a menu does not return until Close has ended that menu.
        MSG message;
        while (PeekMessageW(&message, owner, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    // Takes what is waiting for the window; true when a WM_NULL was among it.
    bool TakeNull()
    {
        // Empties the queue without dispatching anything, and goes on after the first WM_NULL so
        // that none is left for the next call.
        bool seen = false;
        MSG message;
        while (PeekMessageW(&message, owner, 0, 0, PM_REMOVE))
            seen = seen || message.message == WM_NULL;
        return seen;
    }
};
MenuWatch* MenuWatch::current = nullptr;

TEST_F(DispatchTest, EachTrayMenuIsFollowedByAPostedNull)
{
    AddTracks(3);
    MenuWatch watch(window);
    // Drops what earlier tests left waiting; an old WM_NULL would otherwise satisfy the first
    // check.
    watch.TakeNull();
    // Returns only after the timer has closed the menu, so kinds is complete on the next line.
    SendMessageW(window, WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
    EXPECT_EQ(std::vector<char>{'t'}, watch.kinds);
    // Posting WM_NULL after TrackPopupMenu is the documented step for a notification icon's menu.
    EXPECT_TRUE(watch.TakeNull());
    SendMessageW(window, WM_TRAYNOTIFY, 1, WM_RBUTTONUP);
    EXPECT_EQ((std::vector<char>{'t', 'm'}), watch.kinds);
    EXPECT_TRUE(watch.TakeNull());
}

// What the shell sends for one click or key, in the first form and in
// version 4 (event in the low word, icon id 1 in the high word, the anchor
// point in wParam): each opens its menu exactly once.
TEST_F(DispatchTest, EachClickOrKeyOnTheIconOpensItsMenuOnce)
{
    AddTracks(3);
    // The x coordinate 300 is in the low word and y, 200, in the high word. The loop below also
    // uses this value to recognise the version 4 cases.
    WPARAM const anchor = MAKEWPARAM(300, 200);
    struct Case {
        const char* what;
        WPARAM wParam;
        std::vector<LPARAM> sent;
        std::vector<char> opened;
    };
    // A version 4 left click brings both WM_LBUTTONUP and NIN_SELECT, while the space key brings
    // NIN_SELECT alone. So the app can neither open a menu for both messages nor simply ignore
    // NIN_SELECT.
    const Case cases[] = {
        {"left click, first form", 1, {WM_LBUTTONDOWN, WM_LBUTTONUP}, {'t'}},
        {"right click, first form", 1, {WM_RBUTTONDOWN, WM_RBUTTONUP}, {'m'}},
        {"left click", anchor, {MAKELPARAM(WM_LBUTTONDOWN, 1), MAKELPARAM(WM_LBUTTONUP, 1), MAKELPARAM(NIN_SELECT, 1)}, {'t'}},
        {"right click", anchor, {MAKELPARAM(WM_RBUTTONDOWN, 1), MAKELPARAM(WM_RBUTTONUP, 1), MAKELPARAM(WM_CONTEXTMENU, 1)}, {'m'}},
        {"Enter, which may come twice", anchor, {MAKELPARAM(NIN_KEYSELECT, 1), MAKELPARAM(NIN_KEYSELECT, 1)}, {'t'}},
        {"space", anchor, {MAKELPARAM(NIN_SELECT, 1)}, {'t'}},
        {"Shift+F10 or the menu key", anchor, {MAKELPARAM(WM_CONTEXTMENU, 1)}, {'m'}},
        {"pointer moves only", anchor, {MAKELPARAM(WM_MOUSEMOVE, 1), MAKELPARAM(NIN_POPUPOPEN, 1), MAKELPARAM(NIN_POPUPCLOSE, 1)}, {}},
    };
    for (const Case& c : cases) {
        // A new watch for each case starts with empty lists.
        MenuWatch watch(window);
        for (LPARAM lParam : c.sent)
            PostMessageW(window, WM_TRAYNOTIFY, c.wParam, lParam);
        // The whole sequence is already queued before the first message is handled, so a second
        // one is waiting when the first menu opens.
        watch.Pump();
        EXPECT_EQ(c.opened, watch.kinds) << c.what;
        // Fatal, because the two vectors must agree before places[0] can stand for the menu just
        // opened.
        ASSERT_EQ(c.opened.size(), watch.places.size()) << c.what;
        // Version 4 anchors the menu at the icon, where a keyboard user is.
        if (c.wParam == anchor && !watch.places.empty()) {
            EXPECT_EQ(300, watch.places[0].left) << c.what;
            EXPECT_EQ(200, watch.places[0].top) << c.what;
        }
    }
}

TEST_F(DispatchTest, BalloonTimerIsKilledWhenItFires)
{
    // A minute is far longer than the test runs, so the only WM_TIMER messages are the two sent by
    // hand. Timer 7 is there to show that other timers survive.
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
    // Index 1 of three leaves room for a move either way, should the message be taken for the end
    // of the current track.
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
    // A request is two zero-terminated strings in one block: the sender's profile folder, then the
    // path to open.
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
    // Begins like the good request and ends in a zero, but is 64 units longer than
    // OPEN_REQUEST_UNITS.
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
    // One byte less is no whole number of UTF-16 units; the next call drops a whole unit, the
    // final zero.
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, good.data(), goodBytes - 1));
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, good.data(), goodBytes - sizeof(wchar_t))) << "no terminator";
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC + 1, good.data(), goodBytes));
    EXPECT_EQ(0, send(0, good.data(), goodBytes));
    // Well formed, but its profile folder belongs to another copy of the program.
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, other.data(), (DWORD)(other.size() * sizeof(wchar_t))));
    EXPECT_EQ(0, send(OPEN_REQUEST_MAGIC, huge.data(), (DWORD)(huge.size() * sizeof(wchar_t))));
    EXPECT_EQ(2, app->playlist.Count());
    // AddTracks leaves the index at -1, so any other value would mean that a refused request had
    // chosen a track.
    EXPECT_EQ(-1, app->playlist.current);

    std::vector<wchar_t> asked = request(lower, file);
    EXPECT_EQ(1, send(OPEN_REQUEST_MAGIC, asked.data(), (DWORD)(asked.size() * sizeof(wchar_t))))
        << "the profile folder as Windows compares names";
    // Fatal, because the next line reads through the track at index 2. The two tracks added
    // earlier hold indexes 0 and 1.
    ASSERT_EQ(3, app->playlist.Count());
    EXPECT_STREQ(file, app->playlist.TrackAt(2)->path);
    EXPECT_EQ(2, app->playlist.current) << "the first added is the one to play";
    std::vector<wchar_t> relative = request(profile, L"asked.mp3");
    // The answer 1 means the request was accepted, not that a track was added.
    EXPECT_EQ(1, send(OPEN_REQUEST_MAGIC, relative.data(), (DWORD)(relative.size() * sizeof(wchar_t))));
    EXPECT_EQ(3, app->playlist.Count()) << "a relative path is not taken";

    FreeString(profile);
    app->playlist.modified = false;
    DeleteFileW(file);
    RemoveDirectoryW(folder);
}

}  // namespace
