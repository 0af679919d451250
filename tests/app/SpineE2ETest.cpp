// The real kiv.exe, started from a folder of its own: hidden window, tray icon,
// and the ways it ends or keeps running.
#include "support/KivProcess.h"
#include <gtest/gtest.h>
#include <shellapi.h>

namespace {

// Looks for the taskbar by its window class. Without one there is nowhere for an icon to go, so
// asking first separates a wrong desktop from a player that failed.
bool TrayPresent()
{
    return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

TEST(Spine, StartsWithAHiddenWindowAndATrayIcon)
{
    ASSERT_TRUE(TrayPresent()) << "the tests run on a desktop with a taskbar";
    KivProcess kiv;
    ASSERT_TRUE(kiv.Start());
    wchar_t name[16];
    GetClassNameW(kiv.window, name, 16);
    EXPECT_STREQ(L"Kiv", name);
    EXPECT_FALSE(IsWindowVisible(kiv.window));
    EXPECT_EQ(0, kiv.CountVisibleWindows(L""));
    EXPECT_TRUE(kiv.TrayIconExists());
}

TEST(Spine, CloseEndsWithExitCodeZeroAndRemovesTheIcon)
{
    struct Case { const char* how; UINT message; WPARAM wParam; };
    const Case cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0},
        {"exit command", WM_COMMAND, 262},
    };
    for (const Case& c : cases) {
        KivProcess kiv;
        ASSERT_TRUE(kiv.Start()) << c.how;
        ASSERT_TRUE(kiv.TrayIconExists()) << c.how;
        HWND window = kiv.window;
        kiv.Post(c.message, c.wParam, 0);
        // Neither case can pass on this starting value: the 0 checked below has to come from
        // WaitExit.
        DWORD code = 1234;
        ASSERT_TRUE(kiv.WaitExit(10000, &code)) << c.how;
        EXPECT_EQ(0u, code) << c.how;
        EXPECT_FALSE(IsWindow(window)) << c.how;
        EXPECT_FALSE(kiv.TrayIconExists()) << c.how << ": no stale icon";
    }
}

TEST(Spine, EndSessionLeavesItRunningWithItsIcon)
{
    KivProcess kiv;
    ASSERT_TRUE(kiv.Start());
    // WM_ENDSESSION carries 0 when the session goes on after all and 1 when it really ends; the
    // player must stay up after both.
    for (WPARAM ending : {0, 1}) {
        kiv.Send(WM_ENDSESSION, ending, 0);
        EXPECT_TRUE(kiv.IsRunning());
        EXPECT_TRUE(IsWindow(kiv.window));
        EXPECT_TRUE(kiv.TrayIconExists());
    }
    kiv.Post(WM_CLOSE);
    DWORD code = 1;
    EXPECT_TRUE(kiv.WaitExit(10000, &code));
    EXPECT_EQ(0u, code);
}

TEST(Spine, TwoCopiesRunIndependently)
{
    KivProcess first, second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    // The shell tells icons apart by window and id together, so separate windows let both copies
    // keep an icon at once, and closing the first must leave the second's alone.
    EXPECT_NE(first.window, second.window);
    EXPECT_TRUE(first.TrayIconExists());
    EXPECT_TRUE(second.TrayIconExists());
    first.Post(WM_CLOSE);
    DWORD code = 1;
    EXPECT_TRUE(first.WaitExit(10000, &code));
    EXPECT_TRUE(second.IsRunning());
    EXPECT_TRUE(second.TrayIconExists());
}

TEST(Spine, TaskbarCreatedAddsTheIconAgain)
{
    KivProcess kiv;
    ASSERT_TRUE(kiv.Start());
    // Drop the icon behind the player's back, as a restarted shell would.
    NOTIFYICONDATAW data;
    ZeroMemory(&data, sizeof(data));
    data.cbSize = 152;
    data.hWnd = kiv.window;
    // Has to be the id the player added its icon under, the iconId of 1 that TrayIconTest.cpp
    // expects; with another id the shell would find no icon to delete.
    data.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    // Without this check the last line would also pass if the icon had never gone.
    ASSERT_FALSE(kiv.TrayIconExists());
    // Windows gives every program in the session the same number for the same string, so the value
    // registered here is the one the player compares with.
    kiv.Send(RegisterWindowMessageW(L"TaskbarCreated"));
    EXPECT_TRUE(kiv.TrayIconExists());
}

}  // namespace
