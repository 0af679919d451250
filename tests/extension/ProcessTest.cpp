// The extension host in the real kiv.exe: the probe module in its folder, the
// exit, and requests sent by this process, a stranger to the player, with
// pointers that mean nothing there.
#include "extension/HostRequests.h"
#include "support/KivProcess.h"
#include "support/TextLines.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

UINT const IDM_SHOWWINDOW = 256;
UINT const IDM_EXIT = 262;
UINT const HOST_GETCURRENT = 0x8203;
UINT const HOST_GETTRACK = 0x8204;
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_INSERTFILE = 0x8206;
UINT const HOST_INSERTFOLDER = 0x8207;
UINT const HOST_ISMODIFIED = 0x8209;
UINT const HOST_GETALLOWEXT = 0x820B;
UINT const HOST_SETORDER = 0x8210;
UINT const HOST_RESTORETRACKS = 0x8211;
UINT const HOST_GETPATHS = 0x8212;
UINT const HOST_DROPUNLOADED = 0x8213;
UINT const HOST_RESTOREREMOVED = 0x8214;

std::vector<std::string> Events(const std::string& log)
{
    std::vector<std::string> events;
    for (const std::string& line : SplitLines(log)) {
        if (line.compare(0, 4, "req ") != 0)
            events.push_back(line.substr(0, line.find(" hwnd=")));
    }
    return events;
}

std::wstring ProbeModule()
{
    return TestExeFolder() + L"probe\\kiv.dll";
}

// The main window can be found, and answers sent messages, while its start-up
// still runs (adding the tray icon waits on the taskbar); the loop taking
// input means it is over.
bool StartAndSettle(KivProcess& kiv)
{
    return kiv.Start() && WaitForInputIdle(kiv.process, 10000) == 0;
}

// A player with two tracks that exist, in a folder of its own.
bool StartWithTwoTracks(KivProcess& kiv)
{
    WriteBytes(kiv.folder + L"one.mp3", "x");
    WriteBytes(kiv.folder + L"two.mp3", "x");
    kiv.WriteProfileFile(L"kiv.m3u", Narrow(kiv.folder) + "one.mp3\r\n" + Narrow(kiv.folder) + "two.mp3\r\n");
    return StartAndSettle(kiv) && kiv.Send(HOST_GETCOUNT) == 2;
}

TEST(ModuleInPlayer, AttachedModuleGetsNothingAtExit)
{
    KivProcess kiv;
    ASSERT_TRUE(kiv.CopyIn(ProbeModule(), L"kiv.dll"));
    WriteBytes(kiv.folder + L"probe-script.txt", "[show]\ncount\ngettrack 1 null\n");
    ASSERT_TRUE(StartWithTwoTracks(kiv));
    // Sent from this process: the module's own requests inside it still count as its own.
    EXPECT_EQ(0, kiv.Send(WM_COMMAND, IDM_SHOWWINDOW));
    kiv.Post(WM_COMMAND, IDM_EXIT);
    DWORD code = 1;
    ASSERT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(0u, code);
    std::string log = ReadBytesOrEmpty(kiv.folder + L"probe-log.txt");
    // Still loaded when the process ended: no detach call, only the system's
    // notice of the process going away.
    EXPECT_THAT(Events(log), ElementsAre("load", "call 8100 0 0", "attach accepted", "call 8102 0 0",
                                         "unload process-exit"));
    std::string two = Narrow(kiv.folder) + "two.mp3";
    EXPECT_THAT(log, HasSubstr("req count = 2\n"));
    EXPECT_THAT(log, HasSubstr("req gettrack 1 null = 1 textLength=" + std::to_string(two.size() + 1) +
                               " isCurrent=0 "));
}

TEST(ModuleInPlayer, ShowWindowWithoutModuleChangesNothing)
{
    KivProcess kiv;
    ASSERT_TRUE(StartWithTwoTracks(kiv));
    EXPECT_EQ(0, kiv.Send(WM_COMMAND, IDM_SHOWWINDOW));
    EXPECT_EQ(0, kiv.Send(WM_COMMAND, IDM_SHOWWINDOW));
    EXPECT_TRUE(kiv.IsRunning());
    EXPECT_EQ(0, kiv.CountVisibleWindows(L""));
    EXPECT_EQ(2, kiv.Send(HOST_GETCOUNT));
}

TEST(ModuleInPlayer, InitTypeOneLoadsTheLibraryOnTheShowWindowCommandEvenWithoutModule)
{
    UINT const HOST_GETAUDIOMODULE = 0x8202;
    ASSERT_TRUE(FileExists(TestExeFolder() + L"bass.dll")) << "the build copies the bass.dll double beside the test";
    for (int initType : {1, 2}) {
        KivProcess kiv;
        ASSERT_TRUE(kiv.CopyIn(TestExeFolder() + L"bass.dll", L"bass.dll"));
        kiv.WriteProfileFile(L"profile.ini", "[Config]\r\nInitType=" + std::to_string(initType) + "\r\n");
        ASSERT_TRUE(StartAndSettle(kiv));
        EXPECT_EQ(0, kiv.Send(HOST_GETAUDIOMODULE)) << initType;
        kiv.Send(WM_COMMAND, IDM_SHOWWINDOW);
        EXPECT_EQ(initType == 1, kiv.Send(HOST_GETAUDIOMODULE) != 0) << initType;
    }
}

int stranger = 0x12345678;

TEST(ModuleInPlayer, StrangerRequestsWithForeignPointersNeverUpsetThePlayer)
{
    KivProcess kiv;
    ASSERT_TRUE(StartWithTwoTracks(kiv));

    // Numbers that are no usable memory in any 32-bit process: answered 0 and
    // nothing changes.
    const LPARAM unmapped[] = {1, 0x10, (LPARAM)0x7FFF0000, (LPARAM)0xFFFFFFFF, (LPARAM)0xFFFF0000};
    for (LPARAM lParam : unmapped) {
        EXPECT_EQ(0, kiv.Send(HOST_GETTRACK, 0, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_INSERTFILE, 2, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_INSERTFOLDER, 2, lParam)) << std::hex << lParam;
        kiv.Post(HOST_GETTRACK, 0, lParam);
        kiv.Post(HOST_INSERTFILE, 0, lParam);
        kiv.Post(HOST_INSERTFOLDER, 0, lParam);
    }
    kiv.Sync();
    EXPECT_EQ(2, kiv.Send(HOST_GETCOUNT));
    EXPECT_EQ(0, kiv.Send(HOST_ISMODIFIED));

    // Pointers into this process's own memory are just numbers over there;
    // whatever they hit, the player answers and goes on.
    TrackInfoRequest onStack = {0, 0, 0, 0};
    std::vector<wchar_t> onHeap(64, L'A');
    void* reserved = VirtualAlloc(0, 65536, MEM_COMMIT, PAGE_READWRITE);
    const LPARAM ours[] = {
        (LPARAM)&onStack, (LPARAM)&onHeap[0], (LPARAM)&stranger, (LPARAM)reserved,
        (LPARAM)GetModuleHandleW(0), (LPARAM)GetModuleHandleW(L"kernel32.dll"), (LPARAM)0x10000,
    };
    for (LPARAM lParam : ours) {
        kiv.Send(HOST_GETTRACK, 0, lParam);
        kiv.Send(HOST_INSERTFILE, 0, lParam);
        kiv.Send(HOST_INSERTFOLDER, 0, lParam);
        ASSERT_TRUE(kiv.IsRunning()) << std::hex << lParam;
    }
    VirtualFree(reserved, 0, MEM_RELEASE);

    EXPECT_GE(kiv.Send(HOST_GETCOUNT), 2);
    EXPECT_EQ(0, kiv.Send(HOST_GETCURRENT, 1));

    // The extension list is written only for the module on the player's own
    // thread: a good buffer in the player's memory, sent from here, stays as it was.
    SIZE_T bytes = 64 * sizeof(wchar_t);
    void* remote = VirtualAllocEx(kiv.process, 0, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(nullptr, remote);
    std::vector<wchar_t> filled(64, L'#');
    ASSERT_TRUE(WriteProcessMemory(kiv.process, remote, &filled[0], bytes, 0));
    EXPECT_EQ(0, kiv.Send(HOST_GETALLOWEXT, 64, (LPARAM)remote));
    EXPECT_EQ(0, kiv.Send(HOST_GETALLOWEXT, 64, 0));
    EXPECT_EQ(0, kiv.Send(HOST_GETALLOWEXT, 0x7FFFFFFF, (LPARAM)0xFFFF0000));
    kiv.Post(HOST_GETALLOWEXT, 64, (LPARAM)remote);
    kiv.Sync();
    std::vector<wchar_t> after(64, 0);
    ASSERT_TRUE(ReadProcessMemory(kiv.process, remote, &after[0], bytes, 0));
    EXPECT_EQ(filled, after);
    VirtualFreeEx(kiv.process, remote, 0, MEM_RELEASE);
    EXPECT_TRUE(kiv.IsRunning());

    kiv.Post(WM_COMMAND, IDM_EXIT);
    DWORD code = 1;
    ASSERT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(0u, code);
}

// The edit requests carry pointers that mean nothing in the player: from
// another program every one of them is answered 0, even one that would be
// right in the player's own memory, and the list stays whole.
TEST(ModuleInPlayer, EditRequestsFromAnotherProgramAreRefused)
{
    KivProcess kiv;
    ASSERT_TRUE(StartWithTwoTracks(kiv));
    int indices[] = {0, 1};
    int order[] = {1, 0};
    struct { int count; const int* indices; } set = {1, indices};
    const LPARAM pointers[] = {0, 1, (LPARAM)0xFFFFFFF0, (LPARAM)indices, (LPARAM)order, (LPARAM)&set,
                               (LPARAM)GetModuleHandleW(0)};
    for (LPARAM lParam : pointers) {
        EXPECT_EQ(0, kiv.Send(HOST_SETORDER, 1, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_SETORDER, 2, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_GETPATHS, 0, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_DROPUNLOADED, 1, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_RESTORETRACKS, 1, lParam)) << std::hex << lParam;
        EXPECT_EQ(0, kiv.Send(HOST_RESTOREREMOVED, 1, lParam)) << std::hex << lParam;
        kiv.Post(HOST_SETORDER, 1, lParam);
        kiv.Post(HOST_SETORDER, 2, lParam);
        ASSERT_TRUE(kiv.IsRunning()) << std::hex << lParam;
    }
    EXPECT_EQ(0, kiv.Send(HOST_SETORDER, 0, 0));
    EXPECT_EQ(0, kiv.Send(HOST_RESTOREREMOVED, 0, 0));
    kiv.Post(HOST_SETORDER, 0, 0);
    kiv.Sync();
    EXPECT_EQ(2, kiv.Send(HOST_GETCOUNT));
    EXPECT_EQ(0, kiv.Send(HOST_ISMODIFIED));
    kiv.Post(WM_COMMAND, IDM_EXIT);
    DWORD code = 1;
    ASSERT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(0u, code);
    // Nothing changed, so nothing was written over the list.
    EXPECT_EQ(Narrow(kiv.folder) + "one.mp3\r\n" + Narrow(kiv.folder) + "two.mp3\r\n", kiv.ReadProfileFile(L"kiv.m3u"));
}

}  // namespace
