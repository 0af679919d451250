// The balloon notice: a topmost tracking tooltip with the text, replaced by a
// newer notice, taken down by its timer, placed beside the notification area.
#include "app/App.h"
#include "app/Messages.h"
#include "shell/Balloon.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Asks the window itself with WM_GETTEXT. The count includes the terminator, so a text past 1023
// characters comes back cut.
std::wstring TextOf(HWND tip)
{
    wchar_t text[1024] = L"";
    SendMessageW(tip, WM_GETTEXT, 1024, (LPARAM)text);
    return text;
}

// Called once for each window of the enumeration; count carries the address of the caller's int.
// Hidden tooltips are not counted.
BOOL CALLBACK CountTooltip(HWND window, LPARAM count)
{
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) && lstrcmpiW(name, L"tooltips_class32") == 0 && IsWindowVisible(window))
        ++*(int*)count;
    // TRUE keeps the enumeration going; FALSE would end it at this window and leave later tooltips
    // uncounted.
    return TRUE;
}

// Only this thread's windows are enumerated, so tooltips of other programs on the desktop cannot
// disturb the count.
int VisibleTooltipsOfThisThread()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountTooltip, (LPARAM)&count);
    return count;
}

class BalloonTest : public ::testing::Test {
protected:
    // The app and its main window are made once and stay for later suites; a suite that finds
    // theApp set reuses it.
    static void SetUpTestSuite()
    {
        if (!theApp) {
            theApp = CreateApp();
            theApp->CreateMainWindow();
        }
    }
    void SetUp() override { owner = theApp->window; }
    // Runs after a failed assertion too, so no timer or tooltip of the fixture's own balloon
    // reaches the next test. It does not touch theApp->balloon.
    void TearDown() override
    {
        KillTimer(owner, IDT_BALLOON);
        balloon.Hide(owner);
    }
    RECT TipRect() const
    {
        RECT rect = {0, 0, 0, 0};
        GetWindowRect(balloon.tip, &rect);
        return rect;
    }
    // The tooltip puts the tracking point at the corner of its client area;
    // the border lies outside it.
    POINT TipCorner() const
    {
        POINT corner = {0, 0};
        ClientToScreen(balloon.tip, &corner);
        return corner;
    }
    // Measured without the border, on the same basis as TipCorner, so the two can be combined in
    // the placement sums.
    SIZE TipClientSize() const
    {
        RECT client = {0, 0, 0, 0};
        GetClientRect(balloon.tip, &client);
        SIZE size = {client.right - client.left, client.bottom - client.top};
        return size;
    }

    Balloon balloon;
    HWND owner = 0;
};

TEST_F(BalloonTest, ShowsTheTextLiterallyInATopmostTooltipThatTakesNoFocus)
{
    // Taken before Show, so the comparison further down proves that the notice did not activate
    // another window.
    HWND foreground = GetForegroundWindow();
    balloon.Show(owner, L"Rock & Roll.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
    ASSERT_NE(nullptr, balloon.tip);
    wchar_t name[64];
    GetClassNameW(balloon.tip, name, 64);
    EXPECT_EQ(0, lstrcmpiW(L"tooltips_class32", name));
    EXPECT_TRUE(IsWindowVisible(balloon.tip));
    EXPECT_EQ(L"Rock & Roll.mp3 - Kiv", TextOf(balloon.tip));
    LONG style = GetWindowLongW(balloon.tip, GWL_STYLE);
    // Masking and then comparing with both flags demands that both are set. TTS_NOPREFIX is what
    // keeps the ampersand in the text from being treated as a prefix character.
    EXPECT_EQ((LONG)(TTS_ALWAYSTIP | TTS_NOPREFIX), style & (TTS_ALWAYSTIP | TTS_NOPREFIX));
    EXPECT_NE(0, GetWindowLongW(balloon.tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(foreground, GetForegroundWindow());
    EXPECT_NE(balloon.tip, GetFocus());
    // KillTimer succeeds only if the timer exists, so this call both proves that Show set it and
    // removes it.
    EXPECT_TRUE(KillTimer(owner, IDT_BALLOON)) << "the notice set its timer on the owner";
}

TEST_F(BalloonTest, ANewerNoticeReplacesTheOneShowing)
{
    balloon.Show(owner, L"first.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
    // Show puts the new window in balloon.tip, so the old handle must be kept to check that its
    // window is gone.
    HWND first = balloon.tip;
    balloon.Show(owner, L"second.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(L"second.mp3 - Kiv", TextOf(balloon.tip));
    EXPECT_EQ(1, VisibleTooltipsOfThisThread());
}

TEST_F(BalloonTest, HideTakesTheNoticeDownAndIsHarmlessTwice)
{
    // Hide before any Show: there is no tooltip yet, and tip must stay null.
    balloon.Hide(owner);
    EXPECT_EQ(nullptr, balloon.tip);
    balloon.Show(owner, L"a.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
    HWND tip = balloon.tip;
    balloon.Hide(owner);
    EXPECT_EQ(nullptr, balloon.tip);
    EXPECT_FALSE(IsWindow(tip));
    balloon.Hide(owner);
    EXPECT_EQ(0, VisibleTooltipsOfThisThread());
}

TEST_F(BalloonTest, OnlyTheBalloonTimerTakesThePlayersNoticeDown)
{
    // The main window's WM_TIMER handling acts on the app's balloon, so this test shows that one
    // instead of the fixture's.
    Balloon& shown = theApp->balloon;
    shown.Show(owner, L"a.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
    // Sending WM_TIMER runs the window procedure at once, without waiting for BALLOON_TIME_MS.
    // Another timer's id must leave the notice up.
    SendMessageW(owner, WM_TIMER, IDT_BALLOON + 1, 0);
    EXPECT_NE(nullptr, shown.tip);
    SendMessageW(owner, WM_TIMER, IDT_BALLOON, 0);
    EXPECT_EQ(nullptr, shown.tip);
    EXPECT_FALSE(KillTimer(owner, IDT_BALLOON)) << "the timer was killed with the notice";
}

// Wine's taskbar has no notification toolbar of the shell's classes.
TEST_F(BalloonTest, WithoutATrayToolbarTheNoticeSitsBottomRightAboveTheTaskbar)
{
    if (FindTrayToolbar())
        GTEST_SKIP() << "this desktop has a notification toolbar";
    balloon.Show(owner, L"a rather long file name of a track.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
    RECT tip = TipRect();
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The expected floor is the bottom of the work area, unless a visible taskbar in the lower
    // half of the screen starts higher. On a screen 768 high with the work area ending at 768 and
    // a bar at 740, the floor becomes 740.
    LONG floor = area.bottom;
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    RECT bar;
    if (tray && IsWindowVisible(tray) && GetWindowRect(tray, &bar) && bar.top > screen.bottom / 2 && bar.top < floor)
        floor = bar.top;
    SIZE size = TipClientSize();
    EXPECT_GT(size.cx, 0);
    EXPECT_GE(tip.left, screen.left);
    EXPECT_GE(tip.top, screen.top);
    EXPECT_LE(tip.right, screen.right);
    EXPECT_LE(tip.bottom, floor) << "above the taskbar";
    POINT corner = TipCorner();
    // With a right edge of 1024 and a client width of 200 the corner is at 823, which leaves one
    // pixel free at the edge.
    EXPECT_EQ(area.right - size.cx - 1, corner.x) << "at the right edge";
    EXPECT_EQ(floor - size.cy - 1, corner.y) << "just above the taskbar";
}

// A notification area of the shell's kind, made of our own windows.
class FakeTray {
public:
    // Builds one of three layouts: toolbar inside the pager, pager without a toolbar, or toolbar
    // directly in the notify window. toolbarInPager counts only when pager is true.
    FakeTray(bool pager, bool toolbarInPager, RECT where)
    {
        Register(L"Shell_TrayWnd");
        Register(L"TrayNotifyWnd");
        Register(L"SysPager");
        HINSTANCE instance = GetModuleHandleW(nullptr);
        tray = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Shell_TrayWnd", L"", WS_POPUP,
                               where.left, where.top, where.right - where.left, where.bottom - where.top,
                               nullptr, nullptr, instance, nullptr);
        int width = where.right - where.left;
        int height = where.bottom - where.top;
        notify = CreateWindowExW(0, L"TrayNotifyWnd", L"", WS_CHILD | WS_VISIBLE, width - 200, 0, 200, height,
                                 tray, nullptr, instance, nullptr);
        HWND holder = notify;
        if (pager) {
            HWND pagerWindow = CreateWindowExW(0, L"SysPager", L"", WS_CHILD | WS_VISIBLE, 10, 2, 180, height - 4,
                                               notify, nullptr, instance, nullptr);
            // A null holder means that no toolbar is made, and the toolbar member stays null.
            holder = toolbarInPager ? pagerWindow : nullptr;
        }
        if (holder)
            toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN
                                      | CCS_NODIVIDER, 0, 1, 150, height - 6, holder, nullptr, instance, nullptr);
        // Shown without activation, so the fake taskbar does not take the focus.
        ShowWindow(tray, SW_SHOWNOACTIVATE);
    }
    // Destroying the top window destroys its children too, so notify and toolbar need no calls of
    // their own.
    ~FakeTray() { DestroyWindow(tray); }

    HWND tray = nullptr;
    HWND notify = nullptr;
    HWND toolbar = nullptr;

private:
    // The classes stay registered after a FakeTray is gone. For the next one registration fails,
    // which is ignored because the existing class serves.
    static void Register(const wchar_t* name)
    {
        WNDCLASSEXW windowClass;
        ZeroMemory(&windowClass, sizeof(windowClass));
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
};

TEST_F(BalloonTest, TheTrayToolbarIsFoundInsideOrBesideThePager)
{
    RECT bottom = {0, 700, 1024, 740};
    {
        // Each block destroys its fake before the next is made, so the search by class name cannot
        // meet an earlier one.
        FakeTray fake(true, true, bottom);
        if (FindWindowW(L"Shell_TrayWnd", nullptr) != fake.tray)
            GTEST_SKIP() << "the desktop's own taskbar comes first";
        EXPECT_EQ(fake.toolbar, FindTrayToolbar()) << "toolbar in the pager";
    }
    {
        FakeTray fake(true, false, bottom);
        // Without a toolbar the search falls back to the notify window.
        EXPECT_EQ(fake.notify, FindTrayToolbar()) << "a pager without toolbar";
    }
    {
        FakeTray fake(false, false, bottom);
        EXPECT_EQ(fake.toolbar, FindTrayToolbar()) << "toolbar beside, without pager";
    }
}

TEST_F(BalloonTest, WithATrayToolbarAtTheBottomTheNoticeSitsJustAboveIt)
{
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    if (area.top > 0 || area.left > 0)
        GTEST_SKIP() << "the taskbar is not at the bottom";
    struct Case { const char* what; int trayTop; int expectedTop; };  // -1: just above the toolbar
    const Case cases[] = {
        {"room above", screen.bottom - 40, -1},
        {"too little room: the top edge", 3, 0},
    };
    for (const Case& c : cases) {
        RECT where = {0, c.trayTop, screen.right, c.trayTop + 40};
        FakeTray fake(true, true, where);
        if (FindTrayToolbar() != fake.toolbar)
            GTEST_SKIP() << "the desktop's own taskbar comes first";
        balloon.Show(owner, L"song.mp3 - Kiv", BALLOON_TIME_MS, IDT_BALLOON);
        RECT bar;
        GetWindowRect(fake.toolbar, &bar);
        SIZE size = TipClientSize();
        POINT corner = TipCorner();
        EXPECT_EQ(screen.right - size.cx - 1, corner.x) << c.what;
        // The toolbar lies 3 pixels below the tray's top: 2 for the pager and 1 inside it. With a
        // tray at 728 and a client height of 20, the corner is at 731 - 20 - 1 = 710. With the
        // tray at 3 the same sum gives 6 - 20 - 1 = -15, off the screen, so 0 is expected.
        EXPECT_EQ(c.expectedTop < 0 ? bar.top - size.cy - 1 : c.expectedTop, corner.y) << c.what;
        balloon.Hide(owner);
    }
}

}  // namespace
