// The extension host in-process: one App per test, the probe kiv.dll beside the
// test executable, and the host requests it runs from inside the player.
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "extension/EditRequests.h"
#include "extension/HostRequests.h"
#include "support/KivProcess.h"
#include "support/TextLines.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// One window message packed up for another thread: SendFromThread fills the first four fields and
// SendJobMain writes the answer into the fifth. The job lives on the stack of SendFromThread,
// which doesn't return before the thread has ended, so the pointer handed to the thread stays good
// for as long as it is used.
struct SendJob {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

// SendMessageW to a window of another thread blocks until that thread has handled the message. The
// answer is therefore stored before this thread ends, and the end of the thread is the signal that
// job->result can be read.
DWORD WINAPI SendJobMain(void* parameter)
{
    SendJob* job = (SendJob*)parameter;
    job->result = SendMessageW(job->window, job->message, job->wParam, job->lParam);
    return 0;
}

// Sends from a thread of its own while this thread takes the sent message, as
// the player's main thread does in its message loop.
LRESULT SendFromThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The -7 is what a caller gets if the thread didn't store an answer. It differs from 0, the
    // answer for a refused request, so a send that failed to happen cannot pass for a refusal.
    SendJob job = {window, message, wParam, lParam, -7};
    HANDLE thread = CreateThread(0, 0, SendJobMain, &job, 0, 0);
    // The wait returns WAIT_OBJECT_0 when the thread has ended, which leaves the loop, and
    // WAIT_OBJECT_0 + 1 when a sent message is pending. Waiting for the thread alone would
    // deadlock: it sits in SendMessageW until this thread takes its message, while this thread
    // waits for it to end.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG sent;
        // Windows calls the window procedure for a pending sent message from inside PeekMessageW,
        // so the request is handled here although nothing is dispatched. PM_NOREMOVE and the
        // send-message filter leave posted messages in the queue for the test that posted them.
        PeekMessageW(&sent, 0, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread);
    return job.result;
}

// A test prepares files beside the executable, creates an App, drives it with window messages and
// then reads what the probe logged. Script, profile and log have fixed names in one folder, so two
// tests running at the same time from that folder would spoil each other's results.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestExeFolder();
        // Leftovers must go before anything is created: Events and Answers read the whole log, so
        // old lines would count as this test's, and an old profile would change the settings or
        // the playlist the App starts with.
        RemoveTree(folder + L"profile");
        RemoveTree(folder + L"music");
        CreateDirectoryW((folder + L"profile").c_str(), 0);
        CreateDirectoryW((folder + L"music").c_str(), 0);
        DeleteFileW((folder + L"probe-log.txt").c_str());
        DeleteFileW((folder + L"probe-script.txt").c_str());
        DeleteFileW((folder + L"bass-calls.log").c_str());
        DeleteFileW((folder + L"bass-script.ini").c_str());
    }
    // GoogleTest runs this even after a failed ASSERT has cut the test body short, so the App is
    // deleted either way. A test that has already called StopApp loses nothing, because the second
    // call returns at once.
    void TearDown() override { StopApp(); }

    bool HaveAudioDouble() { return FileExists(folder + L"bass.dll"); }

    // The script is divided by headings such as [attach], [show] and [trackstarted], and the
    // requests below a heading run during that call into the probe. A request leaves a "req " line
    // in the log, which Answers returns. The tests here write the script before StartApp.
    void Script(const std::string& text) { WriteBytes(folder + L"probe-script.txt", text); }
    // The tests call this before StartApp, so that the settings or the playlist are on disk when
    // the App is created.
    void ProfileFile(const wchar_t* name, const std::string& bytes)
    {
        WriteBytes(folder + L"profile\\" + name, bytes);
    }
    // A file in the test's music folder; its full path in UTF-8 for scripts.
    std::string MusicFile(const wchar_t* name)
    {
        std::wstring path = folder + L"music\\" + name;
        size_t cut = path.rfind(L'\\');
        // Only the last folder of a path is created, so names may go one level deep: "sub\d.mp3"
        // makes music\sub. For a plain "a.mp3" the parent is the music folder itself, which exists
        // already, and the failed call doesn't matter.
        CreateDirectoryW(path.substr(0, cut).c_str(), 0);
        // The content is no audio at all. Inserting such a file still succeeds as long as its
        // extension is accepted, so the insert tests need no real music.
        WriteBytes(path, "not audio");
        return Narrow(path);
    }
    std::string MusicFolder(const wchar_t* name)
    {
        std::wstring path = folder + L"music\\" + name;
        CreateDirectoryW(path.c_str(), 0);
        return Narrow(path);
    }

    void StartApp()
    {
        app = CreateApp();
        ASSERT_NE(nullptr, app);
        // The global is set before the main window is created, because Windows sends the first
        // messages to a window procedure while the creating call is still running, and code
        // reached that way already finds theApp.
        theApp = app;
        ASSERT_NE(nullptr, app->CreateMainWindow());
    }
    void StopApp()
    {
        // Makes a second call harmless, which TearDown relies on after a test has stopped the App
        // itself, and so does the loop in the audio module test, which calls this before its first
        // App exists.
        if (!app)
            return;
        delete app;
        app = 0;
        theApp = 0;
        // Destroying the main window posted the quit message.
        MSG left;
        // The queue belongs to the thread and outlives the App, so a quit message left here would
        // turn up in the next test's message loop. PeekMessageW returns true for WM_QUIT too,
        // unlike GetMessageW, so the loop runs until the queue is empty.
        while (PeekMessageW(&left, 0, 0, 0, PM_REMOVE)) {
        }
    }
    // The first such command loads the probe, attaches it and shows it; later ones only show it.
    // Tests that need a loaded module without caring about its window call this too, since the
    // edit requests are refused until a module is there.
    LRESULT ShowWindowCommand() { return Command(IDM_SHOWWINDOW); }
    LRESULT Command(UINT id) { return SendMessageW(app->window, WM_COMMAND, id, 0); }

    // A track made directly, so the request tests need nothing but the host.
    void AddTrack(const wchar_t* path)
    {
        // Zeroed memory matters: fields not set below, such as the kept lines, start as null. The
        // track goes straight into the list, past the insert requests, so the path need not exist
        // on disk, the modified flag stays as it was and the module gets no notice.
        Track* track = (Track*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Track));
        track->path = DuplicateString(path);
        // Tracks added in a row get 5000, 5001 and so on. The restore test compares these ids to
        // tell the same track coming back from a new one with an equal path.
        track->id = 5000 + app->playlist.Count();
        app->playlist.tracks.Push(track);
    }

    std::vector<std::string> LogLines() { return SplitLines(ReadBytesOrEmpty(folder + L"probe-log.txt")); }
    // What the probe saw, without its requests and without the window handle.
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        for (const std::string& line : LogLines()) {
            if (line.compare(0, 4, "req ") == 0)
                continue;
            // Without " hwnd=" in the line, find gives npos and substr keeps it whole, so "load"
            // stays "load" while "call 8102 0 0 hwnd=1A2" becomes "call 8102 0 0". The handle
            // differs from run to run and could not be compared with a fixed text.
            events.push_back(line.substr(0, line.find(" hwnd=")));
        }
        return events;
    }
    // Every request line after "req ".
    std::vector<std::string> Answers()
    {
        // Keeps the order of the log, so answers line up with the script: "req count = 3" becomes
        // "count = 3".
        std::vector<std::string> answers;
        for (const std::string& line : LogLines())
            if (line.compare(0, 4, "req ") == 0)
                answers.push_back(line.substr(4));
        return answers;
    }
    // Looks at the "call " lines only and is true when there are none, so it proves something only
    // beside a check that the calls were made. It needs the App alive, since the expected handle
    // is read from it.
    bool CallsCarryHostWindow()
    {
        char expected[32];
        wsprintfA(expected, " hwnd=%lX", (unsigned long)(UINT_PTR)app->window);
        for (const std::string& line : LogLines())
            if (line.compare(0, 5, "call ") == 0 && line.find(expected) == std::string::npos)
                return false;
        return true;
    }

    // Ends with a backslash: names are appended to it directly.
    std::wstring folder;
    // Owned by the test between StartApp and StopApp, and 0 outside that time.
    App* app = 0;
};

// In the log 8100 is the attach call, 8102 the show call and 8101 the detach call. The first
// command produces load, attach and show, and the second adds just one more 8102.
TEST_F(HostTest, FirstCommandAttachesThenShowsAndTheSecondOnlyShows)
{
    StartApp();
    EXPECT_EQ(0, app->plugin.Send(PLUGIN_SHOW, 0, 0)) << "nothing loaded yet";
    EXPECT_EQ(0, ShowWindowCommand());
    EXPECT_EQ(0, ShowWindowCommand());
    EXPECT_THAT(Events(), ElementsAre("load", "call 8100 0 0", "attach accepted",
                                      "call 8102 0 0", "call 8102 0 0"));
    EXPECT_TRUE(CallsCarryHostWindow());
    EXPECT_NE(nullptr, app->plugin.module);
    EXPECT_EQ(0, app->plugin.Load(app->window)) << "already loaded";
    // Still five events: the refused Load neither loaded the library again nor sent a second
    // attach.
    EXPECT_EQ(5u, Events().size());
}

// The script refuses the first two attaches. The first command uses up one, the direct Load the
// other, and the second command gets the third attach accepted. A refused attach is followed by
// the unload and not by the show call 8102, and nothing remembers the refusal.
TEST_F(HostTest, RefusedAttachFreesTheModuleAndTheNextCommandAsksAgain)
{
    Script("refuse-attach 2\n");
    StartApp();
    ShowWindowCommand();
    EXPECT_EQ(nullptr, app->plugin.module);
    // Load answers 0 for a refused attach as well as for a module that is already there, so the
    // null module pointer on the next line is what tells the two apart.
    EXPECT_EQ(0, app->plugin.Load(app->window));
    EXPECT_EQ(nullptr, app->plugin.module);
    ShowWindowCommand();
    EXPECT_THAT(Events(), ElementsAre(
        "load", "call 8100 0 0", "attach refused", "unload freelibrary",
        "load", "call 8100 0 0", "attach refused", "unload freelibrary",
        "load", "call 8100 0 0", "attach accepted", "call 8102 0 0"));
    EXPECT_NE(nullptr, app->plugin.module);
}

TEST_F(HostTest, UnloadDetachesOnceAndFrees)
{
    StartApp();
    ShowWindowCommand();
    app->plugin.Unload();
    // The second call finds nothing loaded. The log below holds one detach call, 8101, and one
    // unload, so the module is not told twice.
    app->plugin.Unload();
    EXPECT_EQ(nullptr, app->plugin.module);
    EXPECT_EQ(nullptr, app->plugin.hostWindow);
    EXPECT_THAT(Events(), ElementsAre("load", "call 8100 0 0", "attach accepted",
                                      "call 8102 0 0", "call 8101 0 0", "unload freelibrary"));
}

// A null buffer asks for the room needed: 20 units of path and the terminator make 21, and 13
// units make 14. With a buffer the declared length comes back unchanged and the path is cut to
// fit: 10 gives the nine units of "C:\Music\" and a terminator, 1 gives the terminator alone.
// Lengths of 0 and -3 write no text but are still answered 1.
TEST_F(HostTest, GetTrackGivesLengthsTextsAndCurrentFlag)
{
    Script("[show]\n"
           "gettrack 0 null\n"
           "gettrack 0 21\n"
           "gettrack 0 10\n"
           "gettrack 0 1\n"
           "gettrack 0 0\n"
           "gettrack 0 -3\n"
           "gettrack 1 null\n"
           "gettrack 1 40\n");
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");  // 20 units
    AddTrack(L"D:\\second.mp3");
    app->playlist.current = 1;
    // The probe runs its script inside this command, so the tracks and the current index have to
    // be in place before it.
    ShowWindowCommand();
    EXPECT_THAT(Answers(), ElementsAre(
        "gettrack 0 null = 1 textLength=21 isCurrent=0 text=- terminated=0 tail=kept untouched=0",
        "gettrack 0 21 = 1 textLength=21 isCurrent=0 text=\"C:\\Music\\abcdefg.mp3\" terminated=1 tail=kept untouched=0",
        "gettrack 0 10 = 1 textLength=10 isCurrent=0 text=\"C:\\Music\\\" terminated=1 tail=kept untouched=0",
        "gettrack 0 1 = 1 textLength=1 isCurrent=0 text=\"\" terminated=1 tail=kept untouched=0",
        "gettrack 0 0 = 1 textLength=0 isCurrent=0 text=\"\" terminated=0 tail=kept untouched=0",
        "gettrack 0 -3 = 1 textLength=-3 isCurrent=0 text=\"\" terminated=0 tail=kept untouched=0",
        "gettrack 1 null = 1 textLength=14 isCurrent=1 text=- terminated=0 tail=kept untouched=0",
        "gettrack 1 40 = 1 textLength=40 isCurrent=1 text=\"D:\\second.mp3\" terminated=1 tail=kept untouched=0"));
}

// With two tracks the good indexes are 0 and 1. The script tries both neighbours of that range and
// the smallest 32-bit number, with and without a buffer.
TEST_F(HostTest, GetTrackWithABadIndexLeavesTheRecordUntouched)
{
    Script("[show]\n"
           "gettrack -1 null\n"
           "gettrack 2 null\n"
           "gettrack -1 21\n"
           "gettrack 2 21\n"
           "gettrack -2147483648 21\n");
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    AddTrack(L"D:\\second.mp3");
    // No current track is -1, the same number as one of the bad indexes. A host that compared the
    // index with the current one before checking its range would call track -1 the current track.
    app->playlist.current = -1;
    ShowWindowCommand();
    std::vector<std::string> answers = Answers();
    // The count comes first because the loop below would pass without checking anything if the log
    // held no answers.
    ASSERT_EQ(5u, answers.size());
    for (const std::string& answer : answers) {
        EXPECT_THAT(answer, HasSubstr(" = 0 ")) << answer;
        EXPECT_THAT(answer, HasSubstr("untouched=1")) << answer;
    }
}

// A request from another thread cannot be trusted to aim at image data: any
// program can send the same numbers, and the data of the audio library and the
// system's libraries holds pointers the player follows. So a module's thread
// hands over heap and stack records and records in the module's own image;
// only its main-thread requests may use another library's data.
TEST_F(HostTest, ModuleRecordsWorkFromAnyThreadAndFromItsOwnImage)
{
    // The line is both the script's request and the start of the expected answer, so script and
    // answers are built from the same table and match by position: case i is answers[1 + i], after
    // the one answer from the attach.
    const struct { const char* line; bool answered; } cases[] = {
        {"gettrack 0 21", true},
        {"thread gettrack 0 21", true},
        {"gettrack 0 21 static", true},
        {"thread gettrack 0 21 static", true},
    };
    std::string script = "[attach]\nthread count\n[show]\n";
    for (const auto& c : cases)
        script += std::string(c.line) + "\n";
    script += "thread current 1\nthread audiomodule\n";
    Script(script);
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    app->playlist.current = 0;
    ShowWindowCommand();
    std::vector<std::string> answers = Answers();
    // Four cases and three single requests: the count at the attach, then the current index and
    // the audio module at the end. The track is added before the command that attaches, so the
    // count at the attach is already 1.
    ASSERT_EQ(4u + 3u, answers.size());
    EXPECT_EQ("thread count = 1", answers[0]);
    for (size_t i = 0; i < 4; i++) {
        const auto& c = cases[i];
        if (c.answered) {
            EXPECT_EQ(std::string(c.line) + " = 1 textLength=21 isCurrent=1 text=\"C:\\Music\\abcdefg.mp3\" "
                      "terminated=1 tail=kept untouched=0", answers[1 + i]);
        } else {
            EXPECT_THAT(answers[1 + i], StartsWith(std::string(c.line) + " = 0 "));
            EXPECT_THAT(answers[1 + i], HasSubstr("untouched=1"));
        }
    }
    EXPECT_EQ("thread current 1 = 0", answers[5]);
    // Whether the audio library is loaded depends on the bass.dll beside the test, so the expected
    // answer is taken from the App's own state.
    EXPECT_EQ(std::string("thread audiomodule = ") + (app->bass.module ? "set same=1" : "null"), answers[6]);
}

TEST_F(HostTest, RecordOnTheHandlingThreadsStackIsRefusedFromAnotherThread)
{
    Script("[show]\nthread gettrack 0 21 callerstack\n");
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    ShowWindowCommand();
    std::vector<std::string> answers = Answers();
    ASSERT_EQ(1u, answers.size());
    EXPECT_THAT(answers[0], StartsWith("thread gettrack 0 21 callerstack = 0 "));
    EXPECT_THAT(answers[0], HasSubstr("untouched=1"));

    // The same record sent by the thread that owns the stack is answered.
    TrackInfoRequest onStack = {0, 0, 0, 0};
    // A null buffer with length 0 asks for the length only, so the answer goes into the record on
    // this stack and nowhere else.
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)&onStack));
    EXPECT_EQ(21, onStack.textLength);
    // The 0x5555 is a marker no real answer gives, since isCurrent is written as 0 or 1. Finding
    // it afterwards shows that the host didn't touch the record, which the answer 0 alone wouldn't
    // prove.
    TrackInfoRequest again = {0, 0, 0, 0x5555};
    // The record is valid memory throughout, since this function is waiting inside SendFromThread.
    // Only the sender differs from the request answered above.
    EXPECT_EQ(0, SendFromThread(app->window, HOST_GETTRACK, 0, (LPARAM)&again));
    EXPECT_EQ(0, again.textLength);
    EXPECT_EQ(0x5555u, again.isCurrent);
}

TEST_F(HostTest, ModuleRequestsInsideAMessageFromAnotherThreadAreStillTheModules)
{
    // The show-window command sent by another thread, as the taskbar or another
    // program would: the probe's records on the main thread's stack are its own.
    Script("[show]\ngettrack 0 21\nthread gettrack 0 21 callerstack\n");
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    // The command comes from a foreign thread, but the probe's requests inside it are sent by the
    // main thread itself. The host has to judge who sent the inner request: going by the outer
    // message would refuse the module its own records.
    EXPECT_EQ(0, SendFromThread(app->window, WM_COMMAND, IDM_SHOWWINDOW, 0));
    std::vector<std::string> answers = Answers();
    ASSERT_EQ(2u, answers.size());
    EXPECT_EQ("gettrack 0 21 = 1 textLength=21 isCurrent=0 text=\"C:\\Music\\abcdefg.mp3\" "
              "terminated=1 tail=kept untouched=0", answers[0]);
    EXPECT_THAT(answers[1], StartsWith("thread gettrack 0 21 callerstack = 0 "));
}

// A posted message doesn't tell which thread posted it, so even one from the window's own thread
// is refused.
TEST_F(HostTest, PostedRequestIsJudgedAsForeign)
{
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    ShowWindowCommand();
    TrackInfoRequest onStack = {0, 0, 0, 0x5555};
    ASSERT_TRUE(PostMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)&onStack));
    MSG posted;
    // The filter takes only this request from the queue and leaves other posted messages alone.
    // Dispatching drops the window procedure's answer, so the untouched record is the only
    // evidence of the refusal.
    while (PeekMessageW(&posted, app->window, HOST_GETTRACK, HOST_GETTRACK, PM_REMOVE))
        DispatchMessageW(&posted);
    EXPECT_EQ(0x5555u, onStack.isCurrent);
    EXPECT_EQ(0, onStack.textLength);
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)&onStack)) << "sent, it is answered";
    EXPECT_EQ(21, onStack.textLength);
}

// Playback goes through the scripted bass.dll double beside the test.
TEST_F(HostTest, TrackStartedCarriesTheIndexOnlyForAFreshStart)
{
    ASSERT_TRUE(HaveAudioDouble()) << "the build copies the bass.dll double beside the test";
    WriteBytes(folder + L"bass-script.ini", "FailOpen=broken.mp3\r\n");
    // These two requests run inside each track-started call, so the number of answers also counts
    // the notices.
    Script("[trackstarted]\ncurrent 1\ncount\n");
    StartApp();
    AddTrack(L"C:\\Music\\one.mp3");
    AddTrack(L"C:\\Music\\two.mp3");
    AddTrack(L"C:\\Music\\broken.mp3");
    ShowWindowCommand();
    // The notice is call 8103 with the track's index. This start sends the first, and playing
    // again after the stop sends the second, both with index 1. Resuming after the pause and the
    // track that cannot be opened send none, which leaves two notices and four answers.
    Command(IDM_TRACKBASE + 1);  // a fresh start
    Command(IDM_PAUSE);
    Command(IDM_PLAY);           // resumes: no notice
    Command(IDM_STOP);
    Command(IDM_PLAY);           // starts from the beginning again
    Command(IDM_TRACKBASE + 2);  // cannot be opened: no notice
    EXPECT_THAT(Events(), ElementsAre("load", "call 8100 0 0", "attach accepted", "call 8102 0 0",
                                      "call 8103 1 0", "call 8103 1 0"));
    // The notice comes last, so requests from inside it see the new state.
    EXPECT_THAT(Answers(), ElementsAre("current 1 = 1", "count = 3", "current 1 = 1", "count = 3"));
    EXPECT_TRUE(CallsCarryHostWindow());
}

TEST_F(HostTest, AudioModuleHandleIsThereOnceTheLibraryIsLoaded)
{
    ASSERT_TRUE(HaveAudioDouble()) << "the build copies the bass.dll double beside the test";
    struct Case { int initType; bool loadedAtStart; const char* atAttach; };
    const Case cases[] = {
        {0, true, "set same=1"},   // loaded at start-up
        {1, false, "set same=1"},  // loaded by the show-window command, before the attach
        {2, false, "null"},        // loaded by the first playback only
    };
    for (const Case& c : cases) {
        // The App of the round before has to be gone before the log and the profile are replaced.
        // Answers reads the whole log, so a log that was kept would add the earlier round's lines
        // to this one.
        StopApp();
        DeleteFileW((folder + L"probe-log.txt").c_str());
        ProfileFile(L"profile.ini", "[Config]\r\nInitType=" + std::to_string(c.initType) + "\r\n");
        Script("[attach]\naudiomodule\n[trackstarted]\naudiomodule\n");
        StartApp();
        AddTrack(L"C:\\Music\\one.mp3");
        // Checked before the show-window command, since for InitType 1 that command is what loads
        // the library.
        EXPECT_EQ(c.loadedAtStart, app->bass.module != 0) << c.initType;
        ShowWindowCommand();
        // The first playback loads the library at the latest, so the second answer is the same for
        // all three settings, while the first shows whether the handle was there at the attach.
        Command(IDM_TRACKBASE + 0);
        EXPECT_THAT(Answers(), ElementsAre(std::string("audiomodule = ") + c.atAttach,
                                           "audiomodule = set same=1")) << c.initType;
    }
}

// Copies the paths in list order, so they can be compared without holding on to the tracks.
std::vector<std::wstring> TrackPaths(const App* app)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < app->playlist.Count(); i++)
        paths.push_back(app->playlist.TrackAt(i)->path);
    return paths;
}

// A position is good from 0 up to the count, where the count itself appends. On the empty list
// both -1 and 1 are therefore refused. Afterwards a goes in at 0, b at 1 and c at 0, giving c, a,
// b; position 4 is past the end; the folder at 1 gives c, d, e, a, b.
TEST_F(HostTest, InsertRequestsCheckPositionsSignedAndInsertWhereAsked)
{
    std::string a = MusicFile(L"a.mp3"), b = MusicFile(L"b.mp3"), c = MusicFile(L"c.mp3");
    std::string sub = MusicFolder(L"sub");
    // The folder holds two files that are accepted and one that isn't, so inserting it answers 2.
    // Passing the file a as a folder answers 0.
    MusicFile(L"sub\\d.mp3");
    MusicFile(L"sub\\e.mp3");
    MusicFile(L"sub\\notes.txt");
    Script("[show]\n"
           "insertfile -1 " + a + "\n"
           "insertfile 1 " + a + "\n"
           "insertfolder -1 " + sub + "\n"
           "insertfolder 1 " + sub + "\n"
           "raw 0x8207 0 0\n"
           "raw 0x8206 0xFFFFFFFF 0\n"
           "modified\n"
           "raw 0x8206 0 0\n"
           "modified\n"
           "insertfile 0 " + a + "\n"
           "insertfile 1 " + b + "\n"
           "insertfile 0 " + c + "\n"
           "insertfile 4 " + a + "\n"
           "insertfolder 1 " + sub + "\n"
           "insertfolder 0 " + a + "\n"
           "count\n");
    StartApp();
    ShowWindowCommand();
    EXPECT_THAT(Answers(), ElementsAre(
        "insertfile -1 " + a + " = 0",
        "insertfile 1 " + a + " = 0",
        "insertfolder -1 " + sub + " = 0",
        "insertfolder 1 " + sub + " = 0",
        "raw 0x8207 0 0 = 0",
        "raw 0x8206 0xFFFFFFFF 0 = 0",
        "modified = 0",
        "raw 0x8206 0 0 = 0",
        "modified = 1",
        "insertfile 0 " + a + " = 1",
        "insertfile 1 " + b + " = 1",
        "insertfile 0 " + c + " = 1",
        "insertfile 4 " + a + " = 0",
        "insertfolder 1 " + sub + " = 2",
        "insertfolder 0 " + a + " = 0",
        "count = 5"));
    std::vector<std::wstring> paths = TrackPaths(app);
    ASSERT_EQ(5u, paths.size());
    EXPECT_EQ(Widen(c), paths[0]);
    EXPECT_EQ(Widen(a), paths[3]);
    EXPECT_EQ(Widen(b), paths[4]);
    std::wstring d = Widen(sub) + L"\\d.mp3", e = Widen(sub) + L"\\e.mp3";
    // The two files of the folder are accepted in either order; what matters is that they stand
    // together between c and a.
    EXPECT_TRUE((paths[1] == d && paths[2] == e) || (paths[1] == e && paths[2] == d));
    EXPECT_EQ(-1, app->playlist.current) << "inserting never moves the current index";
}

TEST_F(HostTest, SavePlaylistWritesEvenWithAutoSaveOff)
{
    ProfileFile(L"profile.ini", "[Config]\r\nAutoSave=0\r\n");
    std::string a = MusicFile(L"a.mp3");
    MusicFile(L"skip.txt");
    Script("[show]\n"
           "insertfile 0 " + a + "\n"
           "modified\n"
           "save\n"
           "modified\n"
           "insertfile 1 " + Narrow(folder) + "music\\skip.txt\n"
           "modified\n");
    StartApp();
    EXPECT_FALSE(app->playlist.autoSave);
    ShowWindowCommand();
    // The flag goes back to 0 with the save. Offering skip.txt sets it again although no track is
    // added and the answer is 0: a readable path at a good position counts as a change, whatever
    // becomes of it.
    EXPECT_THAT(Answers(), ElementsAre(
        "insertfile 0 " + a + " = 1",
        "modified = 1",
        "save = 1",
        "modified = 0",
        "insertfile 1 " + Narrow(folder) + "music\\skip.txt = 0",
        "modified = 1"));
    std::string written;
    ASSERT_TRUE(ReadBytes(folder + L"profile\\kiv.m3u", &written));
    // The file is exactly the one path and a line end, with no header. The refused skip.txt came
    // after the save and would not appear in any case.
    EXPECT_EQ(a + "\r\n", written);
}

TEST_F(HostTest, SavePlaylistThatCannotBeWrittenAnswersZeroAndStaysModified)
{
    // A folder named like the playlist file: it is listed at start and can never be written.
    CreateDirectoryW((folder + L"profile\\kiv.m3u").c_str(), 0);
    std::string a = MusicFile(L"a.mp3");
    Script("[show]\n"
           "insertfile 0 " + a + "\n"
           "save\n"
           "modified\n");
    StartApp();
    ShowWindowCommand();
    // A failed save must not clear the modified flag, or the unsaved track would look saved. The
    // list itself keeps its one track.
    EXPECT_THAT(Answers(), ElementsAre("insertfile 0 " + a + " = 1", "save = 0", "modified = 1"));
    EXPECT_TRUE(app->playlist.modified);
    EXPECT_EQ(1, app->playlist.Count());
}

// Pages laid out so that each pointer is bad in its own way.
class Pages {
public:
    // Builds one allocation for each kind of bad memory. The requests point into these pages, so a
    // Pages object has to outlive the messages that use it.
    Pages()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page = info.dwPageSize;
        noAccess = (BYTE*)VirtualAlloc(0, page, MEM_COMMIT, PAGE_NOACCESS);
        reserved = (BYTE*)VirtualAlloc(0, page, MEM_RESERVE, PAGE_NOACCESS);
        // The first access to a guard page raises an exception and clears the guard flag. A host
        // that probes the page by touching it therefore leaves a trace, even if it catches the
        // exception, and GuardStillSet finds it.
        guard = (BYTE*)VirtualAlloc(0, page, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD);
        // Allocated writable and made read-only after it is filled, since writing after the change
        // would fault. It holds a record at its start and a terminated path 64 bytes in, so it
        // serves as a read-only record, a read-only path and a read-only buffer.
        readOnly = (BYTE*)VirtualAlloc(0, page, MEM_COMMIT, PAGE_READWRITE);
        TrackInfoRequest record = {0, 0, 0, 0x5555};
        memcpy(readOnly, &record, sizeof(record));
        lstrcpyW((wchar_t*)(readOnly + 64), L"C:\\nothing.mp3");
        DWORD old;
        VirtualProtect(readOnly, page, PAGE_READONLY, &old);
        // One committed page followed by a reserved one.
        edge = (BYTE*)VirtualAlloc(0, 2 * page, MEM_RESERVE, PAGE_NOACCESS);
        // Both pages belong to one reservation and only the first is committed. Whatever runs over
        // its end is thus sure to hit memory that can't be accessed, rather than another
        // allocation that happens to follow.
        VirtualAlloc(edge, page, MEM_COMMIT, PAGE_READWRITE);
        // As text these bytes contain no zero unit, so a path starting here has no terminator
        // before the reserved page. EdgeBytes compares the same pattern to show that nothing was
        // written.
        memset(edge, 0x41, page);
        // 32768 units and more without a terminator, then a terminated 32767.
        longText = (wchar_t*)VirtualAlloc(0, 65536 * 2 + page, MEM_COMMIT, PAGE_READWRITE);
        // Fills 65536 units and leaves the zeroed rest of the allocation behind them, so a read
        // that doesn't stop at the limit ends at a zero there instead of faulting. A test shortens
        // the text by writing a terminator into it.
        for (int i = 0; i < 65536; i++)
            longText[i] = L'A';
    }
    ~Pages()
    {
        // With MEM_RELEASE the size has to be 0, and the whole reservation is freed, including the
        // uncommitted second page of edge.
        VirtualFree(noAccess, 0, MEM_RELEASE);
        VirtualFree(reserved, 0, MEM_RELEASE);
        VirtualFree(guard, 0, MEM_RELEASE);
        VirtualFree(readOnly, 0, MEM_RELEASE);
        VirtualFree(edge, 0, MEM_RELEASE);
        VirtualFree(longText, 0, MEM_RELEASE);
    }
    bool GuardStillSet() const
    {
        // VirtualQuery reports the protection without touching the page, so the check doesn't
        // clear the flag it looks for.
        MEMORY_BASIC_INFORMATION region;
        VirtualQuery(guard, &region, sizeof(region));
        return (region.Protect & PAGE_GUARD) != 0;
    }
    // Copies the committed page only; reading on into the reserved one would fault.
    std::string EdgeBytes() const { return std::string((const char*)edge, page); }

    DWORD page;
    BYTE* noAccess;
    BYTE* reserved;
    BYTE* guard;
    BYTE* readOnly;
    BYTE* edge;
    wchar_t* longText;
};

// A global lies in the test executable's image, which is the player's own image here because the
// host runs in-process. The marker shows whether a request wrote to it.
TrackInfoRequest imageRecord = {0, 0, 0, 0x5555};

TEST_F(HostTest, UnusablePointersAreAnsweredZeroAndChangeNothing)
{
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    // Cleared so that the check at the end can show that an unreadable path wasn't even offered to
    // the playlist: a readable one sets the flag whether or not it opens.
    app->playlist.modified = false;
    Pages pages;
    // On the heap, so that a request from another thread is judged by its buffer.
    std::vector<wchar_t> heapText(8, L'#');
    std::unique_ptr<TrackInfoRequest> goodRecord(new TrackInfoRequest{0, &heapText[0], 0, 0x5555});

    struct Case { const char* what; LPARAM lParam; };
    // Bad both as a record and as a path. Eight bytes before the reserved page there is no room
    // for a whole record, and read as text the four units there have no terminator. The odd
    // address leaves three bytes, not even two whole units.
    const Case anyRequest[] = {
        {"address 1", 1},
        {"address 0x10", 0x10},
        {"top of user space", (LPARAM)0x7FFF0000},
        {"kernel space", (LPARAM)0xFFFFFFFF},
        {"no-access page", (LPARAM)pages.noAccess},
        {"reserved page", (LPARAM)pages.reserved},
        {"guard page", (LPARAM)pages.guard},
        {"running into a reserved page", (LPARAM)(pages.edge + pages.page - 8)},
        {"odd address running into a reserved page", (LPARAM)(pages.edge + pages.page - 3)},
    };
    // Bad as a record only, because the host has to write its answer there. The same read-only
    // page is a good source for a path, which is why these are not sent with the insert requests.
    const Case recordOnly[] = {
        {"read-only record", (LPARAM)pages.readOnly},
        {"record in the player's own image", (LPARAM)&imageRecord},
        {"record inside the App", (LPARAM)app},
    };
    const Case pathOnly[] = {
        {"32768 units without terminator", (LPARAM)pages.longText},
    };

    std::string edgeBefore = pages.EdgeBytes();
    // The first round sends from the window's own thread and the second from a foreign one, since
    // the host judges the two differently and bad memory has to be refused on both ways.
    for (int thread = 0; thread < 2; thread++) {
        auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
            return thread ? SendFromThread(app->window, message, wParam, lParam)
                          : SendMessageW(app->window, message, wParam, lParam);
        };
        const char* from = thread ? " from another thread" : " from the main thread";
        for (const Case& c : anyRequest) {
            EXPECT_EQ(0, send(HOST_GETTRACK, 0, c.lParam)) << c.what << from;
            EXPECT_EQ(0, send(HOST_INSERTFILE, 0, c.lParam)) << c.what << from;
            EXPECT_EQ(0, send(HOST_INSERTFOLDER, 0, c.lParam)) << c.what << from;
        }
        for (const Case& c : recordOnly)
            EXPECT_EQ(0, send(HOST_GETTRACK, 0, c.lParam)) << c.what << from;
        for (const Case& c : pathOnly) {
            EXPECT_EQ(0, send(HOST_INSERTFILE, 0, c.lParam)) << c.what << from;
            EXPECT_EQ(0, send(HOST_INSERTFOLDER, 0, c.lParam)) << c.what << from;
        }

        // A good record whose text buffer is bad, or shorter than it claims.
        const struct { const char* what; wchar_t* text; int length; } buffers[] = {
            {"read-only buffer", (wchar_t*)(pages.readOnly + 64), 8},
            {"no-access buffer", (wchar_t*)pages.noAccess, 8},
            {"guard buffer", (wchar_t*)pages.guard, 8},
            {"buffer running into a reserved page", (wchar_t*)(pages.edge + pages.page - 8), 8},
            // The path takes 21 units with its terminator.
            {"buffer with 8 units of room, declared huge", (wchar_t*)(pages.edge + pages.page - 16), 0x7FFFFFFF},
            {"buffer without room for the terminator", (wchar_t*)(pages.edge + pages.page - 40), 0x7FFFFFFF},
            {"buffer in the player's own image", (wchar_t*)&imageRecord, 8},
        };
        // The record is good here, so a refusal comes from the buffer. The path needs 21 units: 16
        // bytes before the edge leave room for 8, and 40 bytes leave 20, enough for the path
        // without its terminator.
        for (const auto& b : buffers) {
            goodRecord->text = b.text;
            goodRecord->textLength = b.length;
            goodRecord->isCurrent = 0x5555;
            EXPECT_EQ(0, send(HOST_GETTRACK, 0, (LPARAM)goodRecord.get())) << b.what << from;
            // A refused buffer must leave the record alone as well: the marker and the declared
            // length are both still there, so no half-finished answer is seen.
            EXPECT_EQ(0x5555u, goodRecord->isCurrent) << b.what << from;
            EXPECT_EQ(b.length, goodRecord->textLength) << b.what << from;
        }
    }

    EXPECT_EQ(1, app->playlist.Count());
    EXPECT_FALSE(app->playlist.modified);
    EXPECT_TRUE(pages.GuardStillSet());
    EXPECT_EQ(edgeBefore, pages.EdgeBytes());
    EXPECT_EQ(0x5555u, imageRecord.isCurrent);
    EXPECT_EQ(0, imageRecord.textLength);
    EXPECT_EQ(0x5555u, ((TrackInfoRequest*)pages.readOnly)->isCurrent);
    for (wchar_t unit : heapText)
        EXPECT_EQ(L'#', unit);
    // After all the bad pointers the host still answers an ordinary request.
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETCOUNT, 0, 0));
}

// The answer is the number of units written with the terminator, 16 here, and 0 when refused. The
// empty entry between the two semicolons of the setting is dropped, and the letters keep their
// case.
TEST_F(HostTest, AllowExtGoesOnlyToTheMainThreadIntoABufferWithRoom)
{
    ProfileFile(L"profile.ini", "[Config]\r\nAllowExt=.mp3;;.FLAC;.ogg\r\n");
    StartApp();
    std::vector<wchar_t> early(64, L'#');
    // The sender is the window's own thread and the buffer is good, so only the missing module can
    // be the reason for this refusal.
    EXPECT_EQ(0, SendMessageW(app->window, HOST_GETALLOWEXT, 64, (LPARAM)&early[0])) << "no module loaded";
    EXPECT_EQ(L'#', early[0]);
    ShowWindowCommand();  // the probe module is there from now on
    std::wstring const expected = L".mp3;.FLAC;.ogg";  // 15 units, 16 with the terminator
    auto fresh = [] { return std::vector<wchar_t>(64, L'#'); };
    auto untouched = [](const std::vector<wchar_t>& text) {
        for (wchar_t unit : text)
            if (unit != L'#')
                return false;
        return true;
    };

    std::vector<wchar_t> text = fresh();
    EXPECT_EQ(16, SendMessageW(app->window, HOST_GETALLOWEXT, 64, (LPARAM)&text[0]));
    EXPECT_EQ(expected, std::wstring(&text[0]));
    EXPECT_EQ(L'#', text[16]) << "nothing written past the terminator";
    text = fresh();
    EXPECT_EQ(16, SendMessageW(app->window, HOST_GETALLOWEXT, 16, (LPARAM)&text[0])) << "exactly the room";
    EXPECT_EQ(expected, std::wstring(&text[0]));

    // Too small, no buffer, bad memory: 0 and nothing written anywhere.
    text = fresh();
    // 15 is one unit short. Unlike a track's path, the list is not cut to fit, because a cut list
    // would read as a shorter but complete one.
    for (WPARAM capacity : {(WPARAM)15, (WPARAM)1, (WPARAM)0})
        EXPECT_EQ(0, SendMessageW(app->window, HOST_GETALLOWEXT, capacity, (LPARAM)&text[0])) << capacity;
    EXPECT_TRUE(untouched(text));
    Pages pages;
    std::string edgeBefore = pages.EdgeBytes();
    struct Case { const char* what; LPARAM buffer; };
    const Case bad[] = {
        {"null", 0},
        {"address 1", 1},
        {"kernel space", (LPARAM)0xFFFFFFFF},
        {"no-access page", (LPARAM)pages.noAccess},
        {"reserved page", (LPARAM)pages.reserved},
        {"guard page", (LPARAM)pages.guard},
        {"read-only page", (LPARAM)(pages.readOnly + 64)},
        {"8 units of room, declared 64", (LPARAM)(pages.edge + pages.page - 16)},
        {"the player's own image", (LPARAM)&imageRecord},
        {"inside the App", (LPARAM)app},
    };
    for (const Case& c : bad)
        EXPECT_EQ(0, SendMessageW(app->window, HOST_GETALLOWEXT, 64, c.buffer)) << c.what;
    EXPECT_EQ(edgeBefore, pages.EdgeBytes());
    EXPECT_TRUE(pages.GuardStillSet());
    EXPECT_EQ(0x5555u, imageRecord.isCurrent);

    // From another thread, or posted, even a good buffer is not written.
    text = fresh();
    // The same kind of heap buffer was filled when the main thread sent the request, so the sender
    // alone makes the difference here.
    EXPECT_EQ(0, SendFromThread(app->window, HOST_GETALLOWEXT, 64, (LPARAM)&text[0]));
    ASSERT_TRUE(PostMessageW(app->window, HOST_GETALLOWEXT, 64, (LPARAM)&text[0]));
    MSG posted;
    // The posted request has to be dispatched before the buffer is checked; still waiting in the
    // queue, it would leave the buffer untouched without proving anything.
    while (PeekMessageW(&posted, app->window, HOST_GETALLOWEXT, HOST_GETALLOWEXT, PM_REMOVE))
        DispatchMessageW(&posted);
    EXPECT_TRUE(untouched(text));
    EXPECT_EQ(3, app->playlist.extensions.count);
    // The same buffer once more, now sent by the main thread: it is answered, so the refusals
    // above were not caused by the buffer.
    EXPECT_EQ(expected.size() + 1, (size_t)SendMessageW(app->window, HOST_GETALLOWEXT, 64, (LPARAM)&text[0]));
}

TEST_F(HostTest, AnEmptyExtensionListIsAnEmptyText)
{
    ProfileFile(L"profile.ini", "[Config]\r\nAllowExt=\r\n");
    StartApp();
    ShowWindowCommand();
    std::vector<wchar_t> text(8, L'#');
    // One unit, the terminator, is the answer for an empty list, so a module can tell it from the
    // 0 of a refusal.
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETALLOWEXT, 8, (LPARAM)&text[0]));
    EXPECT_EQ(0, text[0]);
    EXPECT_EQ(L'#', text[1]);
}

TEST_F(HostTest, UnloadedCountTellsTheLinesKeptWithoutLoading)
{
    std::string song = MusicFile(L"here.mp3");
    ProfileFile(L"kiv.m3u", "#EXTM3U\r\n" + song + "\r\nC:\\offline\\gone.mp3\r\n\r\n" +
                                Narrow(folder) + "music\\notes.txt\r\n");
    // The file has to exist when the App starts, so that its line stays unloaded because of the
    // extension and not because the file is missing.
    MusicFile(L"notes.txt");
    StartApp();
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETCOUNT, 0, 0));
    // Four lines of the playlist don't become tracks: the header, the missing file, the blank line
    // and notes.txt. The blank one isn't counted, since an empty line is what ends a list of kept
    // lines.
    EXPECT_EQ(3, SendMessageW(app->window, HOST_GETUNLOADEDCOUNT, 0, 0));
    EXPECT_EQ(3, SendFromThread(app->window, HOST_GETUNLOADEDCOUNT, 0, 0)) << "a plain number for anyone";
    // Clearing drops the kept lines along with the tracks, so the count falls to 0 as well.
    app->playlist.Clear();
    EXPECT_EQ(0, SendMessageW(app->window, HOST_GETUNLOADEDCOUNT, 0, 0));
}

// Only the units that will be written must be writable: a module may declare
// more room than it has behind a path that fits.
TEST_F(HostTest, GetTrackChecksOnlyTheUnitsItWrites)
{
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");  // 20 units and the terminator
    Pages pages;
    std::unique_ptr<TrackInfoRequest> record(new TrackInfoRequest{0, 0, 0, 0x5555});
    // The room is what really lies before the reserved page, the length is what the record claims.
    // The first case claims far more than there is and must still be answered, because the path
    // and its terminator fill exactly the 21 units of room.
    const struct { const char* what; int room; int length; const wchar_t* expected; } cases[] = {
        {"room for the path, declared huge", 21, 0x7FFFFFFF, L"C:\\Music\\abcdefg.mp3"},
        {"room for the path, declared exactly", 21, 21, L"C:\\Music\\abcdefg.mp3"},
        {"room for ten units, declared ten", 10, 10, L"C:\\Music\\"},
    };
    for (int thread = 0; thread < 2; thread++) {
        for (const auto& c : cases) {
            // Filled anew for each case, so that text from the case before can't pass as this
            // one's answer.
            memset(pages.edge, 0x41, pages.page);
            // Places the buffer so that its last unit is the last of the committed page. One unit
            // too many would hit the reserved page and fault.
            wchar_t* text = (wchar_t*)(pages.edge + pages.page) - c.room;
            *record = TrackInfoRequest{0, text, c.length, 0x5555};
            LRESULT answer = thread ? SendFromThread(app->window, HOST_GETTRACK, 0, (LPARAM)record.get())
                                    : SendMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)record.get());
            EXPECT_EQ(1, answer) << c.what << " thread " << thread;
            EXPECT_EQ(std::wstring(c.expected), std::wstring(text, c.room - 1)) << c.what;
            EXPECT_EQ(0, text[c.room - 1]) << c.what;
            // The byte just before the buffer: with 21 units of room the text starts 42 bytes
            // before the page's end, and this is the byte 43 before it.
            EXPECT_EQ(0x41, pages.edge[pages.page - 2 * c.room - 1]) << "nothing before the buffer, " << c.what;
            EXPECT_EQ(0u, record->isCurrent) << c.what;
            EXPECT_EQ(c.length, record->textLength) << c.what;
        }
    }
}

// A module's helper library is another image; its data is the module's to
// hand over from the main thread. A request from another thread cannot be
// trusted to aim at image data (another program could aim it at the audio
// library's or a system library's pointers), so there only the text of a heap
// record is written, and never into the helper's data.
TEST_F(HostTest, RecordsInAHelperLibraryAreAnsweredFromTheMainThreadOnly)
{
    HMODULE helper = LoadLibraryW((folder + L"recordhelper.dll").c_str());
    ASSERT_NE(nullptr, helper) << "the build puts the helper beside the test";
    // Both exports are variables, not functions. GetProcAddress returns a function pointer type,
    // so the cast goes through void* to reach the data.
    TrackInfoRequest* helperRecord = (TrackInfoRequest*)(void*)GetProcAddress(helper, "helperRecord");
    wchar_t* helperText = (wchar_t*)(void*)GetProcAddress(helper, "helperText");
    ASSERT_NE(nullptr, helperRecord);
    ASSERT_NE(nullptr, helperText);
    StartApp();
    AddTrack(L"C:\\Music\\abcdefg.mp3");
    // Makes the track the current one, so an answered record shows isCurrent as 1, distinct from
    // both 0 and the marker.
    app->playlist.current = 0;
    std::unique_ptr<TrackInfoRequest> heapRecord(new TrackInfoRequest{0, 0, 0, 0});

    *helperRecord = TrackInfoRequest{0, 0, 0, 0x5555};
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)helperRecord)) << "length";
    EXPECT_EQ(21, helperRecord->textLength);
    EXPECT_EQ(1u, helperRecord->isCurrent);
    // A short known text goes in before each request that might write here, so an earlier answer
    // can't be taken for a new one.
    lstrcpyW(helperText, L"#");
    *helperRecord = TrackInfoRequest{0, helperText, 64, 0x5555};
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)helperRecord)) << "record and text";
    EXPECT_STREQ(L"C:\\Music\\abcdefg.mp3", helperText);
    lstrcpyW(helperText, L"#");
    *heapRecord = TrackInfoRequest{0, helperText, 64, 0x5555};
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETTRACK, 0, (LPARAM)heapRecord.get())) << "text only";
    EXPECT_STREQ(L"C:\\Music\\abcdefg.mp3", helperText);

    *helperRecord = TrackInfoRequest{0, 0, 0, 0x5555};
    EXPECT_EQ(0, SendFromThread(app->window, HOST_GETTRACK, 0, (LPARAM)helperRecord)) << "length";
    EXPECT_EQ(0, helperRecord->textLength);
    EXPECT_EQ(0x5555u, helperRecord->isCurrent);
    lstrcpyW(helperText, L"#");
    *heapRecord = TrackInfoRequest{0, helperText, 64, 0x5555};
    EXPECT_EQ(0, SendFromThread(app->window, HOST_GETTRACK, 0, (LPARAM)heapRecord.get())) << "text only";
    EXPECT_STREQ(L"#", helperText);
    EXPECT_EQ(0x5555u, heapRecord->isCurrent);
    std::vector<wchar_t> heapText(64, L'#');
    *heapRecord = TrackInfoRequest{0, &heapText[0], 64, 0x5555};
    // The counterpart to the refusals: from the same foreign thread and with the same heap record,
    // text in heap memory is written. The helper's image was therefore the reason for refusing the
    // request before it.
    EXPECT_EQ(1, SendFromThread(app->window, HOST_GETTRACK, 0, (LPARAM)heapRecord.get())) << "heap text";
    EXPECT_STREQ(L"C:\\Music\\abcdefg.mp3", &heapText[0]);
    // The App goes first, while the helper's memory is still mapped; TearDown's own StopApp then
    // finds nothing to do.
    StopApp();
    FreeLibrary(helper);
}

TEST_F(HostTest, LongestPathAndReadOnlyPathsAreStillRead)
{
    StartApp();
    app->playlist.modified = false;
    Pages pages;
    // 32767 units and a terminator: a path that does not open, offered all the same.
    pages.longText[32767] = 0;
    EXPECT_EQ(0, SendMessageW(app->window, HOST_INSERTFILE, 0, (LPARAM)pages.longText));
    // The answer is 0 because no such file opens, the same as for an unreadable pointer. The
    // modified flag is what tells that the text was read and passed on.
    EXPECT_TRUE(app->playlist.modified) << "the path was offered to the playlist";
    app->playlist.modified = false;
    EXPECT_EQ(0, SendMessageW(app->window, HOST_INSERTFILE, 0, (LPARAM)(pages.readOnly + 64)));
    EXPECT_TRUE(app->playlist.modified) << "a read-only path is fine to read";
}

// The edit requests from the module's thread: each does what it says, answers
// its count, sets the modified flag and tells the module the new count.
TEST_F(HostTest, EditRequestsActAnswerTheirCountAndTellTheModule)
{
    StartApp();
    // Loads the probe, without which the edit requests are refused, and lets it log the notices
    // that are counted at the end.
    ShowWindowCommand();
    for (const wchar_t* path : {L"C:\\M\\a.mp3", L"C:\\M\\b.mp3", L"C:\\M\\c.mp3", L"C:\\M\\d.mp3", L"C:\\M\\e.mp3"})
        AddTrack(path);
    // Index 5 of "C:\M\a.mp3" is the letter of the file name, so the list reads as one short text
    // such as "bde".
    auto names = [&]() {
        std::string text;
        for (int i = 0; i < app->playlist.Count(); i++)
            text += (char)app->playlist.TrackAt(i)->path[5];
        return text;
    };
    app->playlist.current = 3;  // d
    app->playlist.modified = false;
    // The array lists old indexes in their new order, and a track left out is removed. The answer
    // is the count before the edit, 5, although three tracks remain. The current track d moves
    // from index 3 to 1 because the current index follows the track.
    int removing[] = {1, 3, 4};  // a and c left out
    EXPECT_EQ(5, SendMessageW(app->window, HOST_SETORDER, 3, (LPARAM)removing));
    EXPECT_EQ("bde", names());
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETCURRENT, 1, 0));
    EXPECT_EQ(1, SendMessageW(app->window, HOST_ISMODIFIED, 0, 0));

    // Entry i names the old index of the track that comes to place i: from b, d, e the order 2, 0,
    // 1 gives e, b, d, and the current track d goes to index 2.
    int moveLast[] = {2, 0, 1};
    EXPECT_EQ(3, SendMessageW(app->window, HOST_SETORDER, 3, (LPARAM)moveLast));
    EXPECT_EQ("ebd", names());
    EXPECT_EQ(2, SendMessageW(app->window, HOST_GETCURRENT, 1, 0));

    int order[] = {2, 0, 1};
    EXPECT_EQ(3, SendMessageW(app->window, HOST_SETORDER, 3, (LPARAM)order));
    EXPECT_EQ("deb", names());
    EXPECT_EQ(0, SendMessageW(app->window, HOST_GETCURRENT, 1, 0));

    // The literal holds two paths with a zero between them, and the compiler adds the last
    // terminator. The array is thus 22 units, 11 for each path, and sizeof counts both terminators
    // as the request wants.
    static const wchar_t paths[] = L"C:\\M\\a.mp3\0C:\\M\\c.mp3";
    // Positions are those in the finished list: a at 0 and c at 3 turn d, e, b into a, d, e, c, b.
    // Counted in the old list, 3 would have put c after b.
    int positions[] = {0, 3};
    TrackRestoreRequest restore = {positions, paths, (int)(sizeof(paths) / sizeof(wchar_t))};
    EXPECT_EQ(2, SendMessageW(app->window, HOST_RESTORETRACKS, 2, (LPARAM)&restore));
    EXPECT_EQ("adecb", names());
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETCURRENT, 1, 0)) << "d again, moved by the insert";

    EXPECT_EQ(5, SendMessageW(app->window, HOST_SETORDER, 0, 0));
    EXPECT_EQ(0, app->playlist.Count());
    EXPECT_EQ(-1, SendMessageW(app->window, HOST_GETCURRENT, 1, 0));
    EXPECT_EQ(0, SendMessageW(app->window, HOST_SETORDER, 0, 0)) << "nothing to clear";

    std::vector<std::string> notices;
    for (const std::string& event : Events())
        if (event.compare(0, 9, "call 8104") == 0)
            notices.push_back(event);
    // One notice, call 8104, for each edit that changed the list, with the new count and not the
    // answered one. Tracks added directly and the clear of an already empty list send none.
    EXPECT_THAT(notices, ElementsAre("call 8104 3 0", "call 8104 3 0", "call 8104 3 0", "call 8104 5 0",
                                     "call 8104 0 0"));
}

// Every bad request is answered 0 and leaves the list, the current track and
// the modified flag as they were: from the module's thread for what is wrong
// in it, and from another thread even when it is right.
TEST_F(HostTest, BadEditRequestsAreAnsweredZeroAndChangeNothing)
{
    StartApp();
    ShowWindowCommand();  // the probe module is loaded: its thread is this one
    for (const wchar_t* path : {L"C:\\M\\a.mp3", L"C:\\M\\b.mp3", L"C:\\M\\c.mp3", L"C:\\M\\d.mp3"})
        AddTrack(path);
    app->playlist.current = 2;
    app->playlist.modified = false;
    Pages pages;
    int* onEdge = (int*)(pages.edge + pages.page - 8);  // two ints, then the reserved page
    // Both entries are good indexes, so a request for three or four of them can only be refused
    // because the array runs into the reserved page.
    onEdge[0] = 0;
    onEdge[1] = 1;

    int good2[] = {1, 3};
    int outside[] = {0, 4};
    int negative[] = {-1, 2};
    int repeated[] = {1, 1};
    int permutationRepeat[] = {0, 1, 1, 3};
    int permutationOutside[] = {0, 1, 2, 4};
    int permutation[] = {3, 2, 1, 0};
    static const wchar_t restorePath[] = L"C:\\M\\x.mp3";
    static const wchar_t refusedPath[] = L"C:\\M\\x.txt";
    static const wchar_t twoPaths[] = L"C:\\M\\x.mp3\0C:\\M\\y.mp3";
    int at0[] = {0};
    int at5[] = {5};
    int at00[] = {0, 0};
    // The units of a path as the restore request counts them, with the terminator: 11 for
    // "C:\M\x.mp3". The records below go one under and one over that number.
    auto units = [](const wchar_t* text) { return lstrlenW(text) + 1; };
    TrackRestoreRequest restore1 = {at0, restorePath, units(restorePath)};
    TrackRestoreRequest restoreAt5 = {at5, restorePath, units(restorePath)};
    TrackRestoreRequest restoreRefused = {at0, refusedPath, units(refusedPath)};
    TrackRestoreRequest restoreShortUnits = {at0, restorePath, units(restorePath) - 1};
    TrackRestoreRequest restoreLongUnits = {at0, restorePath, units(restorePath) + 1};
    TrackRestoreRequest restoreTwoInOne = {at0, twoPaths, (int)(sizeof(twoPaths) / sizeof(wchar_t))};
    TrackRestoreRequest restoreSamePlace = {at00, twoPaths, (int)(sizeof(twoPaths) / sizeof(wchar_t))};
    TrackRestoreRequest restoreNoTerminator = {at0, (const wchar_t*)(pages.edge + pages.page - 8), 4};
    TrackRestoreRequest restoreNullPaths = {at0, 0, 12};
    TrackRestoreRequest restoreBadPositions = {(const int*)pages.noAccess, restorePath, units(restorePath)};

    struct Case { const char* what; UINT message; WPARAM wParam; LPARAM lParam; };
    // One fault a case, so that one check can't hide another. Among them, a count of 0 is refused
    // together with a pointer: only 0 with null clears the list, and a module that miscounts its
    // array doesn't empty it by accident.
    const Case wrong[] = {
        {"index past the end", HOST_SETORDER, 2, (LPARAM)outside},
        {"negative index", HOST_SETORDER, 2, (LPARAM)negative},
        {"repeated index", HOST_SETORDER, 2, (LPARAM)repeated},
        {"more than the list", HOST_SETORDER, 5, (LPARAM)permutation},
        {"count beyond the memory", HOST_SETORDER, 3, (LPARAM)onEdge},
        {"null with a count", HOST_SETORDER, 1, 0},
        {"no-access", HOST_SETORDER, 1, (LPARAM)pages.noAccess},
        {"guard page", HOST_SETORDER, 1, (LPARAM)pages.guard},
        {"kernel space", HOST_SETORDER, 1, (LPARAM)0xFFFFFFF0},
        {"an index twice in a whole order", HOST_SETORDER, 4, (LPARAM)permutationRepeat},
        {"index past the end in a whole order", HOST_SETORDER, 4, (LPARAM)permutationOutside},
        {"null for a whole order", HOST_SETORDER, 4, 0},
        {"whole order running off", HOST_SETORDER, 4, (LPARAM)onEdge},
        {"empty order with a pointer", HOST_SETORDER, 0, (LPARAM)permutation},
        {"restore position past the end", HOST_RESTORETRACKS, 1, (LPARAM)&restoreAt5},
        {"restore refused extension", HOST_RESTORETRACKS, 1, (LPARAM)&restoreRefused},
        {"restore units cut the terminator", HOST_RESTORETRACKS, 1, (LPARAM)&restoreShortUnits},
        {"restore units beyond the path", HOST_RESTORETRACKS, 1, (LPARAM)&restoreLongUnits},
        {"restore two paths for one", HOST_RESTORETRACKS, 1, (LPARAM)&restoreTwoInOne},
        {"restore one path for two", HOST_RESTORETRACKS, 2, (LPARAM)&restore1},
        {"restore two at one place", HOST_RESTORETRACKS, 2, (LPARAM)&restoreSamePlace},
        {"restore text running off", HOST_RESTORETRACKS, 1, (LPARAM)&restoreNoTerminator},
        {"restore null paths", HOST_RESTORETRACKS, 1, (LPARAM)&restoreNullPaths},
        {"restore positions no-access", HOST_RESTORETRACKS, 1, (LPARAM)&restoreBadPositions},
        {"restore count 0", HOST_RESTORETRACKS, 0, (LPARAM)&restore1},
        {"restore null record", HOST_RESTORETRACKS, 1, 0},
        {"restore record on a guard page", HOST_RESTORETRACKS, 1, (LPARAM)pages.guard},
    };
    // Right in every way, but from elsewhere.
    const Case right[] = {
        {"remove", HOST_SETORDER, 2, (LPARAM)good2},
        {"reorder", HOST_SETORDER, 4, (LPARAM)permutation},
        {"clear", HOST_SETORDER, 0, 0},
        {"restore", HOST_RESTORETRACKS, 1, (LPARAM)&restore1},
    };
    auto unchanged = [&](const char* what) {
        // The count is asserted first, because the loop below reads four tracks and would go past
        // the end of a shorter list. The ASSERT leaves only this lambda, and the test goes on to
        // the next case.
        ASSERT_EQ(4, app->playlist.Count()) << what;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ((wchar_t)(L'a' + i), app->playlist.TrackAt(i)->path[5]) << what;
        EXPECT_EQ(2, app->playlist.current) << what;
        EXPECT_FALSE(app->playlist.modified) << what;
    };
    for (const Case& c : wrong) {
        EXPECT_EQ(0, SendMessageW(app->window, c.message, c.wParam, c.lParam)) << c.what;
        unchanged(c.what);
        EXPECT_EQ(0, SendFromThread(app->window, c.message, c.wParam, c.lParam)) << c.what << " from a thread";
        unchanged(c.what);
    }
    for (const Case& c : right) {
        EXPECT_EQ(0, SendFromThread(app->window, c.message, c.wParam, c.lParam)) << c.what << " from a thread";
        unchanged(c.what);
        // The post comes from the window's own thread, yet it counts as foreign. PostMessageW
        // gives no answer, so the unchanged list after the loop is the evidence.
        PostMessageW(app->window, c.message, c.wParam, c.lParam);
        MSG posted;
        while (PeekMessageW(&posted, 0, 0, 0, PM_REMOVE))
            DispatchMessageW(&posted);
        unchanged(c.what);
    }
    EXPECT_TRUE(pages.GuardStillSet());
    // The same requests do act from the module's thread.
    EXPECT_EQ(4, SendMessageW(app->window, HOST_SETORDER, 4, (LPARAM)permutation));
}

// An undo of a remove from the module's thread: the very tracks come back
// (their ids and the lines kept after them), an emptied list gets its head's
// lines back, and a request that does not match the newest removing edit, or
// comes from elsewhere, is answered 0 and changes nothing.
TEST_F(HostTest, RestoreRemovedPutsBackTheSameTracksOnlyForTheModule)
{
    StartApp();
    ShowWindowCommand();
    for (const wchar_t* path : {L"C:\\M\\a.mp3", L"C:\\M\\b.mp3", L"C:\\M\\c.mp3", L"C:\\M\\d.mp3"})
        AddTrack(path);
    auto keep = [](const wchar_t* line) {  // one kept line, then the empty one that ends the list
        // Room for the line, its terminator and the empty line that ends the list.
        wchar_t* kept = AllocString(lstrlenW(line) + 2);
        lstrcpyW(kept, line);
        return kept;
    };
    app->playlist.keptHead = keep(L"H:\\head.mp3");
    app->playlist.TrackAt(1)->kept = keep(L"X:\\after-b.mp3");
    // One text for everything a restore has to bring back: a track reads "b5001[X:\after-b.mp3]",
    // with its letter, id and kept line, and the head's line follows. The id tells the same track
    // from one made anew from its path.
    auto state = [&]() {
        std::wstring text;
        for (int i = 0; i < app->playlist.Count(); i++) {
            Track* track = app->playlist.TrackAt(i);
            text += std::wstring(1, track->path[5]) + std::to_wstring(track->id) + L"[" +
                    (track->kept ? track->kept : L"") + L"] ";
        }
        return text + L"head[" + (app->playlist.keptHead ? app->playlist.keptHead : L"") + L"]";
    };
    const std::wstring before = state();
    // Keeps a and c, so b and d are removed, and b takes its kept line with it.
    int keepAC[] = {0, 2};
    ASSERT_EQ(4, SendMessageW(app->window, HOST_SETORDER, 2, (LPARAM)keepAC));
    const std::wstring removed = state();
    app->playlist.modified = false;

    struct Case { const char* what; WPARAM count; LPARAM listCount; };
    // The right request here is 2 and 4: how many tracks come back and how long the list is then.
    // Some wrong ones add up: 1 and 3, or 3 and 5, fit the two tracks left but not the two
    // removed. The huge count is -2 unsigned, where 2 + (-2) gives 0, so the sum alone would let
    // it pass.
    const Case wrong[] = {
        {"fewer tracks", 1, 3}, {"more tracks", 3, 5}, {"another list count", 2, 5},
        {"count 0 with a list count", 0, 4}, {"negative list count", 2, -4}, {"huge count", (WPARAM)-2, 0},
    };
    for (const Case& c : wrong) {
        EXPECT_EQ(0, SendMessageW(app->window, HOST_RESTOREREMOVED, c.count, c.listCount)) << c.what;
        EXPECT_EQ(removed, state()) << c.what;
    }
    EXPECT_EQ(0, SendFromThread(app->window, HOST_RESTOREREMOVED, 2, 4)) << "from a thread";
    // If the foreign thread could make the host forget the removed tracks, the restore further
    // down would be answered 0 instead of 2.
    EXPECT_EQ(0, SendFromThread(app->window, HOST_RESTOREREMOVED, 0, 0)) << "forgetting from a thread";
    PostMessageW(app->window, HOST_RESTOREREMOVED, 2, 4);
    MSG posted;
    while (PeekMessageW(&posted, 0, 0, 0, PM_REMOVE))
        DispatchMessageW(&posted);
    EXPECT_EQ(removed, state());
    EXPECT_FALSE(app->playlist.modified);

    EXPECT_EQ(2, SendMessageW(app->window, HOST_RESTOREREMOVED, 2, 4));
    EXPECT_EQ(before, state());
    EXPECT_EQ(1, SendMessageW(app->window, HOST_ISMODIFIED, 0, 0));
    // The list has four tracks again, so 2 and 6 add up; the refusal shows that a restore uses up
    // what was kept.
    EXPECT_EQ(0, SendMessageW(app->window, HOST_RESTOREREMOVED, 2, 6)) << "nothing more kept";

    // Emptied, and back with the head's lines.
    ASSERT_EQ(4, SendMessageW(app->window, HOST_SETORDER, 0, 0));
    // The kept lines left the list together with the tracks, so none are counted while it is
    // empty. After the restore there are two again, the head's and the one after b.
    EXPECT_EQ(0, app->playlist.UnloadedCount());
    EXPECT_EQ(4, SendMessageW(app->window, HOST_RESTOREREMOVED, 4, 4));
    EXPECT_EQ(before, state());
    EXPECT_EQ(2, app->playlist.UnloadedCount());

    // 0, 0 lets go of what is kept: the tracks it held, and then nothing.
    int keepA[] = {0};
    ASSERT_EQ(4, SendMessageW(app->window, HOST_SETORDER, 1, (LPARAM)keepA));
    EXPECT_EQ(3, SendMessageW(app->window, HOST_RESTOREREMOVED, 0, 0));
    // These numbers match the edit just made, with three tracks removed and four in the list
    // before it. They are refused only because the request above let go of the tracks.
    EXPECT_EQ(0, SendMessageW(app->window, HOST_RESTOREREMOVED, 3, 4));
    EXPECT_EQ(0, SendMessageW(app->window, HOST_RESTOREREMOVED, 0, 0));

    std::vector<std::string> notices;
    for (const std::string& event : Events())
        if (event.compare(0, 9, "call 8104") == 0)
            notices.push_back(event);
    // The counts after the remove, the restore, the clear, the second restore and the last remove.
    // Letting go of the kept tracks leaves the list as it is and sends no notice.
    EXPECT_THAT(notices, ElementsAre("call 8104 2 0", "call 8104 4 0", "call 8104 0 0", "call 8104 4 0",
                                     "call 8104 1 0"));
}

// Without a module nobody of ours can send an edit: even the window's own
// thread is refused then.
TEST_F(HostTest, EditRequestsWithoutAModuleAreRefused)
{
    StartApp();
    AddTrack(L"C:\\M\\a.mp3");
    AddTrack(L"C:\\M\\b.mp3");
    int order[] = {1, 0};
    EXPECT_EQ(0, SendMessageW(app->window, HOST_SETORDER, 2, (LPARAM)order));
    EXPECT_EQ(0, SendMessageW(app->window, HOST_SETORDER, 0, 0));
    EXPECT_EQ(0, SendMessageW(app->window, HOST_RESTOREREMOVED, 0, 0));
    EXPECT_EQ(2, app->playlist.Count());
    ShowWindowCommand();
    // The same clear is accepted once the probe is loaded, so the missing module was the only
    // reason for the refusals.
    EXPECT_EQ(2, SendMessageW(app->window, HOST_SETORDER, 0, 0));
}

// Many paths in one request, whole paths only, from the module's thread only.
TEST_F(HostTest, GetPathsFillsTheBufferWithWholePaths)
{
    StartApp();
    ShowWindowCommand();
    for (const wchar_t* path : {L"C:\\M\\a.mp3", L"C:\\M\\bb.mp3", L"C:\\M\\ccc.mp3"})
        AddTrack(path);
    std::vector<wchar_t> text(64, L'#');
    TrackPathsRequest request = {&text[0], 64};
    EXPECT_EQ(3, SendMessageW(app->window, HOST_GETPATHS, 0, (LPARAM)&request));
    EXPECT_EQ(std::wstring(L"C:\\M\\a.mp3") + L'\0' + L"C:\\M\\bb.mp3" + L'\0' + L"C:\\M\\ccc.mp3" + L'\0',
              std::wstring(&text[0], 11 + 12 + 13));
    EXPECT_EQ(L'#', text[36]);
    EXPECT_EQ(2, SendMessageW(app->window, HOST_GETPATHS, 1, (LPARAM)&request));
    // Two paths need 11 + 12 = 23 units, so 22 is one short, and the second path is left out
    // rather than cut.
    request.textUnits = 22;  // the first path and a part of the second
    EXPECT_EQ(1, SendMessageW(app->window, HOST_GETPATHS, 0, (LPARAM)&request));
    // The first path needs 11 units. The answer 0 is the same as for a refused request, so a
    // module can't tell a small buffer from a bad one by the answer.
    request.textUnits = 10;  // not even the first
    EXPECT_EQ(0, SendMessageW(app->window, HOST_GETPATHS, 0, (LPARAM)&request));

    Pages pages;
    TrackPathsRequest good = {&text[0], 64};
    TrackPathsRequest readOnly = {(wchar_t*)(pages.readOnly + 64), 8};
    TrackPathsRequest overEdge = {(wchar_t*)(pages.edge + pages.page - 8), 64};
    TrackPathsRequest negative = {&text[0], -1};
    TrackPathsRequest inApp = {(wchar_t*)app, 64};
    std::string edgeBefore = pages.EdgeBytes();
    // With three tracks the last good first index is 2. The remaining cases spoil either the
    // record or the buffer it names, and the edge page is compared afterwards to show that no part
    // of a path was written before the refusal.
    struct Case { const char* what; WPARAM first; LPARAM lParam; } const cases[] = {
        {"first past the end", 3, (LPARAM)&good},
        {"negative first", (WPARAM)-1, (LPARAM)&good},
        {"null record", 0, 0},
        {"record on a guard page", 0, (LPARAM)pages.guard},
        {"read-only buffer", 0, (LPARAM)&readOnly},
        {"buffer running into a reserved page", 0, (LPARAM)&overEdge},
        {"negative size", 0, (LPARAM)&negative},
        {"buffer inside the App", 0, (LPARAM)&inApp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, SendMessageW(app->window, HOST_GETPATHS, c.first, c.lParam)) << c.what;
    EXPECT_EQ(0, SendFromThread(app->window, HOST_GETPATHS, 0, (LPARAM)&good)) << "from another thread";
    EXPECT_EQ(edgeBefore, pages.EdgeBytes());
    EXPECT_TRUE(pages.GuardStillSet());
    EXPECT_EQ(3, app->playlist.Count());
}

}  // namespace
