// The position bar of the playlist window: the elapsed and total time (the remaining time after
// a click on it), a click or a drag on the groove seeks there, Left and Right seek 5 s outside
// the list and Ctrl+Left and Ctrl+Right everywhere, and a hidden window asks the player nothing.
#include "tests/module/ModuleFixture.h"

namespace {

class PositionBarTest : public ModuleTest {
protected:
    HWND Bar() const { return FindWindowExW(Window(), nullptr, L"KivPositionBar", nullptr); }
    std::wstring BarText() const {
        wchar_t text[64] = {};
        GetWindowTextW(Bar(), text, 64);
        return text;
    }
    // Lets the window's timer run for a while.
    static void PumpFor(DWORD ms) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            Pump();
            Sleep(10);
        }
    }
    void MouseAt(UINT message, int x) const {
        RECT client;
        GetClientRect(Bar(), &client);
        SendMessageW(Bar(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, client.bottom / 2));
    }
};

TEST_F(PositionBarTest, ShowsTheElapsedAndTotalTimeAndTheRemainingTimeOnAClick) {
    SetTracks(2, 0);
    host.positionMs = 83400;
    host.lengthMs = 296000;
    Open();
    ASSERT_NE(Bar(), nullptr);
    PumpFor(400);
    EXPECT_EQ(BarText(), L"1:23 / 4:56");
    RECT client;
    GetClientRect(Bar(), &client);
    MouseAt(WM_LBUTTONDOWN, client.right - 2);
    MouseAt(WM_LBUTTONUP, client.right - 2);
    EXPECT_EQ(BarText(), L"-3:32 / 4:56");
    EXPECT_TRUE(host.seeksTo.empty());
    host.positionMs = 4000000;
    host.lengthMs = 5000000;
    PumpFor(400);
    EXPECT_EQ(BarText(), L"-0:16:40 / 1:23:20");
    MouseAt(WM_LBUTTONDOWN, client.right - 2);
    EXPECT_EQ(BarText(), L"1:06:40 / 1:23:20");
}

TEST_F(PositionBarTest, AClickOrADragOnTheGrooveSeeksThereOnce) {
    SetTracks(1, 0);
    host.lengthMs = 200000;
    Open();
    PumpFor(300);
    RECT client;
    GetClientRect(Bar(), &client);
    // The groove starts at the left and leaves room for the time on the right.
    MouseAt(WM_LBUTTONDOWN, 0);
    MouseAt(WM_LBUTTONUP, 0);
    ASSERT_EQ(host.seeksTo.size(), 1u);
    EXPECT_EQ(host.seeksTo[0], 0);
    MouseAt(WM_LBUTTONDOWN, 10);
    MouseAt(WM_MOUSEMOVE, client.right / 4);
    MouseAt(WM_MOUSEMOVE, client.right / 3);
    EXPECT_EQ(host.seeksTo.size(), 1u);  // nothing while the button is held
    MouseAt(WM_LBUTTONUP, client.right / 3);
    ASSERT_EQ(host.seeksTo.size(), 2u);
    // A third of the bar is more than a third of the groove, which is shorter.
    EXPECT_GT(host.seeksTo[1], 200000 / 3);
    EXPECT_LT(host.seeksTo[1], 200000 * 2 / 3);
    EXPECT_EQ(host.positionMs, host.seeksTo[1]);
}

TEST_F(PositionBarTest, ArrowsSeekFiveSecondsOutsideTheListAndWithControlEverywhere) {
    SetTracks(3, 0);
    host.positionMs = 60000;
    host.lengthMs = 200000;
    Open();
    HWND button = Button(L"保存(&S)");
    ASSERT_NE(button, nullptr);
    PressKey(List(), VK_RIGHT);
    EXPECT_TRUE(host.seeksTo.empty());
    PressKey(List(), VK_RIGHT, true);
    PressKey(List(), VK_LEFT, true);
    PressKey(List(), VK_LEFT, true);
    SetFocus(button);
    PressKey(button, VK_RIGHT);
    PressKey(button, VK_LEFT, true);
    EXPECT_EQ(host.seeksTo, (std::vector<int>{65000, 60000, 55000, 60000, 55000}));
    EXPECT_EQ(GetFocus(), button);  // the arrow did not move the focus to another button
    host.positionMs = 2000;  // no further back than the start
    PressKey(button, VK_LEFT);
    EXPECT_EQ(host.seeksTo.back(), 0);
}

TEST_F(PositionBarTest, AHiddenOrMinimisedWindowAsksThePlayerNothing) {
    SetTracks(1, 0);
    host.lengthMs = 100000;
    Open();
    PumpFor(600);
    EXPECT_GT(host.positionAsks, 0);
    SendMessageW(Window(), WM_CLOSE, 0, 0);
    Pump();
    ASSERT_FALSE(IsWindowVisible(Window()));
    host.positionAsks = 0;
    PumpFor(800);
    EXPECT_EQ(host.positionAsks, 0);
    Call(PLUGIN_SHOW);
    PumpFor(600);
    EXPECT_GT(host.positionAsks, 0);
    ShowWindow(Window(), SW_MINIMIZE);
    Pump();
    host.positionAsks = 0;
    PumpFor(800);
    EXPECT_EQ(host.positionAsks, 0);
}

}  // namespace
