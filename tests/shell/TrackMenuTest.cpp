// The track menu: which tracks it lists, how each item looks, and the command
// the picked item sends, on the real popup.
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "shell/TrackMenu.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(TrackMenuRange, HundredTracksTwentyItemsKeepTheCurrentTrackEleventh)
{
    for (int c = -1; c < 100; c++) {
        int first = -5;
        int last = -5;
        ASSERT_TRUE(TrackMenu::ComputeRange(100, c, 20, &first, &last));
        int expected = c <= 10 ? 0 : (c <= 89 ? c - 10 : 80);
        EXPECT_EQ(expected, first) << c;
        EXPECT_EQ(expected + 19, last) << c;
        if (c >= 0) {
            EXPECT_LE(first, c) << c;
            EXPECT_GE(last, c) << c;
        }
    }
}

TEST(TrackMenuRange, Cases)
{
    struct Case { int n, c, m; bool shown; int first, last; };
    const Case cases[] = {
        {0, -1, 20, false, 0, 0},     // nothing to list
        {5, 0, 0, false, 0, 0},       // menu size 0
        {5, 0, -3, false, 0, 0},
        {5, 2, 20, true, 0, 4},       // fewer tracks than items: all of them
        {20, 19, 20, true, 0, 19},
        {21, -1, 20, true, 0, 19},    // no current track: the first M
        {10, 5, 5, true, 3, 7},       // odd M: two before and two after
        {10, 2, 5, true, 0, 4},
        {10, 3, 5, true, 1, 5},
        {10, 7, 5, true, 5, 9},
        {10, 8, 5, true, 5, 9},       // near the end: the last M
        {10, 9, 5, true, 5, 9},
        {10, 4, 1, true, 4, 4},       // one item: the current track alone
        {10, 9, 1, true, 9, 9},
        // Command ids end at 0xFFFF: index 65023 is the last with one.
        {70000, -1, 20, true, 0, 19},
        {70000, 65013, 20, true, 65003, 65022},
        {70000, 65015, 20, true, 65004, 65023},  // ends where the ids do
        {70000, 65023, 20, true, 65004, 65023},
        {65025, 65022, 5, true, 65019, 65023},
        {70000, 65024, 20, false, 0, 0},         // the current track has no id
        {70000, 69999, 20, false, 0, 0},
        {65025, 65024, 1, false, 0, 0},
    };
    for (const Case& k : cases) {
        int first = -5;
        int last = -5;
        EXPECT_EQ(k.shown, TrackMenu::ComputeRange(k.n, k.c, k.m, &first, &last)) << k.n << " " << k.c << " " << k.m;
        if (k.shown) {
            EXPECT_EQ(k.first, first) << k.n << " " << k.c << " " << k.m;
            EXPECT_EQ(k.last, last) << k.n << " " << k.c << " " << k.m;
        }
    }
}

struct Item {
    UINT id;
    UINT state;
    std::wstring text;
};

std::vector<Item> ReadItems(HMENU menu)
{
    std::vector<Item> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        wchar_t text[512] = L"";
        MENUITEMINFOW info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 512;
        GetMenuItemInfoW(menu, (UINT)i, TRUE, &info);
        items.push_back(Item{info.wID, info.fState, text});
    }
    return items;
}

class TrackMenuTest : public ::testing::Test {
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
        ASSERT_NE(nullptr, app->window);
        Clear();
    }
    void TearDown() override { Clear(); }
    void Clear()
    {
        app->playlist.Clear();
        app->playlist.menuTracks = 20;
    }
    void AddTracks(int count)
    {
        for (int i = 0; i < count; i++) {
            wchar_t path[64];
            wsprintfW(path, L"C:\\Music\\Disc\\song%d.mp3", app->playlist.Count() + 1);
            app->playlist.tracks.Push(NewTrack(path));
        }
    }
    App* app = nullptr;
};

TEST_F(TrackMenuTest, ItemsShowNumberTabFileNameAndMarkOnlyTheCurrentTrack)
{
    AddTracks(3);
    app->playlist.tracks.Push(NewTrack(L"Rock & Roll.mp3"));
    app->playlist.current = 1;
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < 4; i++)
        app->trackMenu.AppendItem(menu, i);
    std::vector<Item> items = ReadItems(menu);
    DestroyMenu(menu);

    ASSERT_EQ(4u, items.size());
    const wchar_t* const texts[] = {L"1\tsong1.mp3", L"2\tsong2.mp3", L"3\tsong3.mp3", L"4\tRock & Roll.mp3"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(texts[i], items[i].text) << i;
        EXPECT_EQ(IDM_TRACKBASE + i, items[i].id) << i;
        UINT expected = i == 1 ? (MFS_DEFAULT | MFS_CHECKED) : 0;
        EXPECT_EQ(expected, items[i].state & (MFS_DEFAULT | MFS_CHECKED)) << i;
    }
    EXPECT_EQ(0x1008u, (UINT)(MFS_DEFAULT | MFS_CHECKED));
}

TEST_F(TrackMenuTest, ATrackWhoseCommandWouldNotFitSixteenBitsIsNotListed)
{
    AddTracks(65025);
    HMENU menu = CreatePopupMenu();
    app->trackMenu.AppendItem(menu, 65023);
    app->trackMenu.AppendItem(menu, 65024);
    std::vector<Item> items = ReadItems(menu);
    DestroyMenu(menu);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(0xFFFFu, items[0].id);
    EXPECT_EQ(L"65024\tsong65024.mp3", items[0].text);
}

// While the popup's modal loop runs, a timer reads the menu the player built
// and picks an item with the keyboard, as a user would.
struct MenuVisit {
    bool seen = false;
    std::vector<Item> items;
    int pick = -1;  // position to choose, -1 to close the menu
    bool clickAgain = false;  // a second release on the icon while the menu is open
    bool stacked = false;     // a second menu came up over the first
};
MenuVisit* visit = nullptr;

BOOL CALLBACK CountMenu(HWND window, LPARAM count)
{
    wchar_t name[16];
    if (GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32768") == 0 && IsWindowVisible(window))
        ++*(int*)count;
    return TRUE;
}

int VisibleMenus()
{
    int count = 0;
    EnumWindows(CountMenu, (LPARAM)&count);
    return count;
}

// Only runs when a second menu was opened over the first: notes it and closes it.
void CALLBACK CloseStackedMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(0, id);
    if (visit && VisibleMenus() > 1)
        visit->stacked = true;
    EndMenu();
}

void CALLBACK VisitMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup) || !visit)
        return;
    KillTimer(0, id);
    HMENU menu = (HMENU)SendMessageW(popup, MN_GETHMENU, 0, 0);
    visit->seen = true;
    visit->items = ReadItems(menu);
    if (visit->clickAgain) {
        UINT_PTR safety = SetTimer(0, 0, 500, CloseStackedMenu);
        SendMessageW(theApp->window, WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
        KillTimer(0, safety);
    }
    if (visit->pick < 0) {
        EndMenu();
        return;
    }
    for (int i = 0; i <= visit->pick; i++)
        PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
}

void PumpPosted()
{
    MSG message;
    while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

MenuVisit OpenMenu(int pick, bool clickAgain = false)
{
    MenuVisit seen;
    seen.pick = pick;
    seen.clickAgain = clickAgain;
    visit = &seen;
    UINT_PTR timer = SetTimer(0, 0, 50, VisitMenu);
    // A left click on the tray icon.
    SendMessageW(theApp->window, WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
    KillTimer(0, timer);
    PumpPosted();
    visit = nullptr;
    return seen;
}

TEST_F(TrackMenuTest, PickingAnItemMakesItsTrackCurrent)
{
    AddTracks(30);
    app->playlist.menuTracks = 5;
    app->playlist.current = 12;
    MenuVisit seen = OpenMenu(3);
    ASSERT_TRUE(seen.seen);
    ASSERT_EQ(5u, seen.items.size());
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(IDM_TRACKBASE + 10 + i, seen.items[i].id) << i;
        EXPECT_EQ(i == 2, (seen.items[i].state & MFS_CHECKED) != 0) << i;
    }
    EXPECT_EQ(L"11\tsong11.mp3", seen.items[0].text);
    EXPECT_EQ(13, app->playlist.current) << "the fourth item is track 14, index 13";
}

// The release that ends a double click arrives while the first click's menu is open.
TEST_F(TrackMenuTest, ASecondReleaseWhileTheMenuIsOpenOpensNoSecondMenu)
{
    AddTracks(4);
    app->playlist.current = 0;
    MenuVisit seen = OpenMenu(1, true);
    ASSERT_TRUE(seen.seen);
    EXPECT_FALSE(seen.stacked);
    EXPECT_EQ(1, app->playlist.current) << "the open menu still works";
}

TEST_F(TrackMenuTest, BeyondSixteenBitIdsTheMenuStillHoldsTheCurrentTrackOrDoesNotOpen)
{
    AddTracks(70000);
    app->playlist.current = 65020;
    MenuVisit seen = OpenMenu(-1);
    ASSERT_TRUE(seen.seen);
    ASSERT_EQ(20u, seen.items.size());
    EXPECT_EQ(IDM_TRACKBASE + 65004, seen.items[0].id);
    EXPECT_EQ(0xFFFFu, seen.items[19].id);
    EXPECT_EQ(L"65021\tsong65021.mp3", seen.items[16].text);
    EXPECT_TRUE(seen.items[16].state & MFS_CHECKED);

    // No item could carry this track's command: no menu rather than an empty one.
    app->playlist.current = 69990;
    seen = OpenMenu(-1);
    EXPECT_FALSE(seen.seen);
    EXPECT_EQ(69990, app->playlist.current);
}

TEST_F(TrackMenuTest, NoMenuOpensWithoutTracksOrWithMenuSizeZero)
{
    MenuVisit seen = OpenMenu(-1);
    EXPECT_FALSE(seen.seen) << "empty playlist";

    AddTracks(3);
    app->playlist.menuTracks = 0;
    seen = OpenMenu(-1);
    EXPECT_FALSE(seen.seen) << "menu size 0";

    app->playlist.menuTracks = 20;
    seen = OpenMenu(-1);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(3u, seen.items.size());
    HWND popup = FindWindowW(L"#32768", nullptr);
    EXPECT_TRUE(!popup || !IsWindowVisible(popup)) << "closed again";
}

}  // namespace
