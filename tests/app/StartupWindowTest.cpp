// Requests that reach the real kiv.exe the moment its window exists. While the
// start-up sequence adds the tray icon it waits on the taskbar, and meanwhile
// its thread answers what other programs send, before the settings and the
// playlist have loaded. Such requests must write nothing over the stored
// playlist and position, and commands must wait for the loaded list. The
// window is milliseconds wide, so each case starts the player many times and
// sends from a tight loop; a run "hits" when the list still counted 0 tracks
// right after the request was answered.
#include "support/KivProcess.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>

using ::testing::HasSubstr;

namespace {

UINT const IDM_SHOWWINDOW = 256;
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_SAVEPLAYLIST = 0x8208;

int const RUNS = 15;

std::string const savedPosition = "[Kiv]\r\nPosition=1\r\n";

struct Answer {
    bool delivered;
    LRESULT result;
};

Answer SendNow(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    Answer answer;
    answer.delivered = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 10000, &result) != 0;
    answer.result = (LRESULT)result;
    return answer;
}

// The window of class "Kiv" of one process, looked for without pause: other
// players may run on the same desktop.
HWND WaitForWindow(const KivProcess& kiv, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (unsigned spin = 0;; spin++) {
        for (HWND window = FindWindowExW(0, 0, L"Kiv", 0); window; window = FindWindowExW(0, window, L"Kiv", 0)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == kiv.pid)
                return window;
        }
        if ((spin & 255) == 255 &&
            (GetTickCount() - start > timeoutMs || WaitForSingleObject(kiv.process, 0) == WAIT_OBJECT_0))
            return 0;
    }
}

bool Launch(KivProcess& kiv)
{
    std::wstring exe = kiv.folder + L"kiv.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    if (!CreateProcessW(exe.c_str(), &commandLine[0], 0, 0, FALSE, 0, 0, kiv.folder.c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    kiv.process = info.hProcess;
    kiv.pid = info.dwProcessId;
    kiv.window = WaitForWindow(kiv, 20000);
    return kiv.window != 0;
}

// Two tracks that exist, the saved position on the second.
std::string PreparePlayer(KivProcess& kiv)
{
    WriteBytes(kiv.folder + L"one.mp3", "x");
    WriteBytes(kiv.folder + L"two.mp3", "x");
    std::string list = Narrow(kiv.folder) + "one.mp3\r\n" + Narrow(kiv.folder) + "two.mp3\r\n";
    kiv.WriteProfileFile(L"kiv.m3u", list);
    kiv.WriteProfileFile(L"profile.ini", savedPosition);
    return list;
}

bool Settle(KivProcess& kiv)
{
    return WaitForInputIdle(kiv.process, 10000) == 0 && SendNow(kiv.window, WM_NULL).delivered;
}

// Ends the player as a user would, so its icon leaves the shared tray.
void Close(KivProcess& kiv)
{
    kiv.Post(WM_CLOSE);
    kiv.WaitExit(10000, 0);
    kiv.Kill();
}

// Under Wine most runs reach the player while the taskbar handles its icon;
// none at all would mean this test no longer tests anything.
void Report(const char* what, int hits)
{
    printf("%s: %d of %d runs reached the player during start-up\n", what, hits, RUNS);
    EXPECT_GT(hits, 0) << what;
}

TEST(StartupWindow, SaveRequestWritesNothingBeforeTheListHasLoaded)
{
    KivProcess kiv;
    std::string list = PreparePlayer(kiv);
    int hits = 0;
    for (int run = 0; run < RUNS; run++) {
        kiv.WriteProfileFile(L"kiv.m3u", list);
        ASSERT_TRUE(Launch(kiv)) << run;
        Answer saved = SendNow(kiv.window, HOST_SAVEPLAYLIST);
        Answer count = SendNow(kiv.window, HOST_GETCOUNT);
        bool hit = count.delivered && count.result == 0;
        hits += hit;
        ASSERT_TRUE(Settle(kiv)) << run;
        EXPECT_EQ(list, kiv.ReadProfileFile(L"kiv.m3u")) << "run " << run << (hit ? " (hit)" : "");
        EXPECT_EQ(2, SendNow(kiv.window, HOST_GETCOUNT).result) << run;
        if (hit) {
            EXPECT_EQ(0, saved.result) << "a save that wrote nothing answers 0, run " << run;
        }
        Close(kiv);
    }
    Report("save request", hits);
}

TEST(StartupWindow, EndOfSessionKeepsTheSavedPosition)
{
    KivProcess kiv;
    std::string list = PreparePlayer(kiv);
    int hits = 0;
    for (int run = 0; run < RUNS; run++) {
        kiv.WriteProfileFile(L"profile.ini", savedPosition);
        ASSERT_TRUE(Launch(kiv)) << run;
        // As Windows ends a session: the query, then the end itself, after
        // which the process is ended without closing.
        SendNow(kiv.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        SendNow(kiv.window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        Answer count = SendNow(kiv.window, HOST_GETCOUNT);
        bool hit = count.delivered && count.result == 0;
        hits += hit;
        ASSERT_TRUE(Settle(kiv)) << run;
        // What Windows would leave behind when it ends the process now.
        std::string ini = kiv.ReadProfileFile(L"profile.ini");
        EXPECT_THAT(ini, HasSubstr("Position=1")) << "run " << run << (hit ? " (hit)" : "");
        EXPECT_EQ(list, kiv.ReadProfileFile(L"kiv.m3u")) << run;
        Close(kiv);
    }
    Report("end of session", hits);
}

// The show-window command opens the module on the loaded list, and a close
// sent after it runs after it: the player ends normally and keeps the position.
TEST(StartupWindow, CommandsWaitForTheLoadedListAndRunInTheirOrder)
{
    KivProcess kiv;
    std::string list = PreparePlayer(kiv);
    ASSERT_TRUE(kiv.CopyIn(TestExeFolder() + L"probe\\kiv.dll", L"kiv.dll"))
        << "the build copies the probe module beside the test";
    WriteBytes(kiv.folder + L"probe-script.txt", "[show]\ncount\ncurrent 1\n");
    int hits = 0;
    for (int run = 0; run < RUNS; run++) {
        kiv.WriteProfileFile(L"profile.ini", savedPosition);
        DeleteFileW((kiv.folder + L"probe-log.txt").c_str());
        ASSERT_TRUE(Launch(kiv)) << run;
        Answer shown = SendNow(kiv.window, WM_COMMAND, IDM_SHOWWINDOW);
        Answer count = SendNow(kiv.window, HOST_GETCOUNT);
        SendNow(kiv.window, WM_CLOSE);
        bool hit = count.delivered && count.result == 0;
        hits += hit;
        EXPECT_TRUE(shown.delivered) << run;
        DWORD code = 99;
        ASSERT_TRUE(kiv.WaitExit(10000, &code)) << run;
        kiv.Kill();
        std::string log = ReadBytesOrEmpty(kiv.folder + L"probe-log.txt");
        std::string how = "run " + std::to_string(run) + (hit ? " (hit)" : "");
        EXPECT_EQ(0u, code) << how;
        EXPECT_THAT(log, HasSubstr("call 8102 0 0")) << how;
        EXPECT_THAT(log, HasSubstr("req count = 2\n")) << how;
        EXPECT_THAT(log, HasSubstr("req current 1 = 1\n")) << how;
        EXPECT_THAT(kiv.ReadProfileFile(L"profile.ini"), HasSubstr("Position=1")) << how;
        EXPECT_EQ(list, kiv.ReadProfileFile(L"kiv.m3u")) << how;
    }
    Report("show-window command and close", hits);
}

}  // namespace
