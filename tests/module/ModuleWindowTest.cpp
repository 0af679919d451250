// The playlist window as the user sees it: rows, the current-track mark,
// playing a track, the transport commands, saving, and closing.
#include "tests/module/ModuleFixture.h"

namespace {

std::wstring const PLAY_MARK = L"\x25B6 ";

TEST_F(ModuleTest, ListsTracksInOrderWithNumberFileNameAndFolder) {
    host.tracks = {L"C:\\Music\\Jazz\\01 いつか.mp3", L"D:\\a.ogg", L"relative.wav",
                   L"\\\\server\\share\\曲\\b.mp3"};
    host.current = 1;
    Open();
    ASSERT_EQ(Rows(), 4);
    struct Row { const wchar_t* number; const wchar_t* name; const wchar_t* folder; } const rows[] = {
        {L"1", L"01 いつか.mp3", L"C:\\Music\\Jazz"},
        {L"\x25B6 2", L"a.ogg", L"D:"},
        {L"3", L"relative.wav", L""},
        {L"4", L"b.mp3", L"\\\\server\\share\\曲"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Cell(i, 0), rows[i].number) << i;
        EXPECT_EQ(Cell(i, 1), rows[i].name) << i;
        EXPECT_EQ(Cell(i, 2), rows[i].folder) << i;
    }
    // The current track has the focus; the selection, where new tracks go, is left to the user.
    EXPECT_EQ(Focused(), 1);
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_EQ(Title(), L"Kiv - プレイリスト");
    EXPECT_EQ(StatusText(0), L"4 曲");
}

TEST_F(ModuleTest, UsesTheSystemMessageFont) {
    Open();
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    for (HWND control : {List(), Button(L"保存(&S)"), Status()}) {
        LOGFONTW used = {};
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        GetObjectW(font, sizeof(used), &used);
        EXPECT_STREQ(used.lfFaceName, metrics.lfMessageFont.lfFaceName);
        EXPECT_EQ(used.lfHeight, metrics.lfMessageFont.lfHeight);
    }
}

// Puts the system's metrics back however the test ends. The fonts go back as the user's
// settings name them: reading them back gives the face that stands in for a substituted one,
// and setting that would leave the other tests with another font.
struct MetricsRestorer {
    NONCLIENTMETRICSW saved;
    bool taken;  // saved holds what the system had
    ~MetricsRestorer() {
        if (!taken) return;
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\WindowMetrics", 0, KEY_READ, &key) == 0) {
            struct { const wchar_t* name; LOGFONTW* font; } const fonts[] = {
                {L"CaptionFont", &saved.lfCaptionFont}, {L"SmCaptionFont", &saved.lfSmCaptionFont},
                {L"MenuFont", &saved.lfMenuFont}, {L"StatusFont", &saved.lfStatusFont},
                {L"MessageFont", &saved.lfMessageFont},
            };
            for (auto const& font : fonts) {
                LOGFONTW stored = {};
                DWORD size = sizeof(stored), type = 0;
                if (RegQueryValueExW(key, font.name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) == 0 &&
                    type == REG_BINARY && size == sizeof(stored))
                    *font.font = stored;
            }
            RegCloseKey(key);
        }
        SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(saved), &saved, 0);
    }
};

TEST_F(ModuleTest, TakesUpANewMessageFontWhenTheUserChangesIt) {
    SetTracks(3, 0);
    Open();
    MetricsRestorer restorer = {};
    restorer.saved.cbSize = sizeof(restorer.saved);
    restorer.taken = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(restorer.saved), &restorer.saved, 0) != 0;
    ASSERT_TRUE(restorer.taken);
    RECT before;
    GetWindowRect(Button(L"保存(&S)"), &before);
    NONCLIENTMETRICSW larger = restorer.saved;
    int height = restorer.saved.lfMessageFont.lfHeight;
    larger.lfMessageFont.lfHeight = height < 0 ? height - 8 : height + 8;
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(larger), &larger, 0));
    SendMessageW(Window(), WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, reinterpret_cast<LPARAM>(L"WindowMetrics"));
    Pump();
    for (HWND control : {List(), Button(L"保存(&S)"), Status()}) {
        LOGFONTW used = {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(used), &used);
        EXPECT_EQ(used.lfHeight, larger.lfMessageFont.lfHeight);
    }
    RECT after;
    GetWindowRect(Button(L"保存(&S)"), &after);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    // Other settings leave the fonts alone.
    HFONT now = reinterpret_cast<HFONT>(SendMessageW(List(), WM_GETFONT, 0, 0));
    SendMessageW(Window(), WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
    EXPECT_EQ(now, reinterpret_cast<HFONT>(SendMessageW(List(), WM_GETFONT, 0, 0)));
    EXPECT_EQ(Rows(), 3);
}

// The window's own children (list, buttons, status bar) in client coordinates.
std::vector<RECT> ChildPlaces(HWND window) {
    std::vector<RECT> places;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        places.push_back(place);
    }
    return places;
}

int FontHeight(HWND control) {
    LOGFONTW used = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(used), &used);
    return used.lfHeight < 0 ? -used.lfHeight : used.lfHeight;
}

// Windows sends WM_DPICHANGED when the window moves to a monitor of another
// scale, with the new DPI and the place it suggests; Wine keeps one DPI per
// session, so the test sends it. At each DPI, from the narrowest width the
// window allows to a wide one, no two controls overlap and all stay inside.
TEST_F(ModuleTest, ScalesWithTheMonitorsDpiAndLaysItsButtonsOutWithoutOverlapAtAnyWidth) {
    SetTracks(30, 0);
    Open();
    HWND window = Window();
    int const baseFont = FontHeight(List());
    int const baseColumn = static_cast<int>(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 1, 0));
    RECT saveBefore, barBefore;
    GetWindowRect(Button(L"保存(&S)"), &saveBefore);
    HWND bar = FindWindowExW(window, nullptr, L"KivPositionBar", nullptr);
    ASSERT_NE(bar, nullptr);
    GetWindowRect(bar, &barBefore);
    // The window opens with all its buttons on one row.
    RECT opened;
    GetClientRect(window, &opened);
    for (int dpi : {144, 192, 96}) {
        // Within the screen (Xvfb's 1024 by 768), which bounds a window's size.
        RECT suggested = {10, 10, 10 + MulDiv(480, dpi, 96), 10 + MulDiv(360, dpi, 96)};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        Pump();
        RECT frame;
        GetWindowRect(window, &frame);
        EXPECT_EQ(suggested.left, frame.left) << dpi;
        EXPECT_EQ(suggested.right - suggested.left, frame.right - frame.left) << dpi;
        // The message font at that DPI, in every control; the columns and buttons in step.
        for (HWND control : {List(), Button(L"保存(&S)"), Status()})
            EXPECT_NEAR(FontHeight(control), MulDiv(baseFont, dpi, 96), 1) << dpi;
        EXPECT_NEAR(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 1, 0), MulDiv(baseColumn, dpi, 96), 2) << dpi;
        RECT save;
        GetWindowRect(Button(L"保存(&S)"), &save);
        EXPECT_GT(save.bottom - save.top, MulDiv(saveBefore.bottom - saveBefore.top, dpi, 96) * 3 / 4) << dpi;
        RECT barNow;
        GetWindowRect(bar, &barNow);
        EXPECT_GT(barNow.bottom - barNow.top, MulDiv(barBefore.bottom - barBefore.top, dpi, 96) * 3 / 4) << dpi;
        MINMAXINFO limits = {};
        SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        ASSERT_GT(limits.ptMinTrackSize.x, 0);

        std::vector<int> rowsSeen;
        int widest = 0;
        for (int width : {1, (int)limits.ptMinTrackSize.x + 40, (int)limits.ptMinTrackSize.x * 3 / 2, MulDiv(600, dpi, 96),
                          MulDiv(1000, dpi, 96)})
        for (int extra : {0, MulDiv(100, dpi, 96)}) {
            // SetWindowPos keeps the window at its smallest size, as the user's dragging does.
            int asked = width < limits.ptMinTrackSize.x ? limits.ptMinTrackSize.x : width;
            SetWindowPos(window, nullptr, 0, 0, asked, limits.ptMinTrackSize.y + extra,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Pump();
            RECT client;
            GetClientRect(window, &client);
            std::vector<RECT> places = ChildPlaces(window);
            // The list, the position bar, eight buttons and the status bar.
            ASSERT_EQ(places.size(), 11u) << dpi << " " << width;
            RECT listPlace;
            GetWindowRect(List(), &listPlace);
            EXPECT_GT(listPlace.bottom - listPlace.top, 0) << "no room for the list at " << dpi << " DPI, width " << asked;
            for (size_t i = 0; i < places.size(); ++i) {
                RECT inside;
                EXPECT_TRUE(IntersectRect(&inside, &places[i], &client) && EqualRect(&inside, &places[i]))
                    << "control " << i << " leaves the client area at " << dpi << " DPI, width " << asked;
                for (size_t j = i + 1; j < places.size(); ++j) {
                    RECT both;
                    EXPECT_FALSE(IntersectRect(&both, &places[i], &places[j]))
                        << "controls " << i << " and " << j << " overlap at " << dpi << " DPI, width " << asked;
                }
            }
            RECT play, saveNow;
            GetWindowRect(Button(L"再生"), &play);
            GetWindowRect(Button(L"保存(&S)"), &saveNow);
            rowsSeen.push_back(play.top == saveNow.top ? 1 : 2);
            widest = client.right;
        }
        // The narrowest width wraps the transport buttons to a second row; a width that
        // holds what the window opened with, scaled, keeps one (the screen may not hold it).
        EXPECT_EQ(2, rowsSeen.front()) << dpi;
        if (widest >= MulDiv(opened.right, dpi, 96)) EXPECT_EQ(1, rowsSeen.back()) << dpi;
    }
}

TEST_F(ModuleTest, TrackStartedRefreshesMarksFocusesAndScrollsToIt) {
    SetTracks(300, 0);
    Open();
    Select(3);
    host.tracks.push_back(L"C:\\late\\added.mp3");
    host.current = 250;
    Call(PLUGIN_TRACKSTARTED, 250);
    Pump();
    EXPECT_EQ(Rows(), 301);
    EXPECT_EQ(Cell(250, 0), PLAY_MARK + L"251");
    EXPECT_EQ(Cell(0, 0), L"1");
    EXPECT_EQ(Focused(), 250);
    EXPECT_EQ(Selected(), 3);
    int top = static_cast<int>(SendMessageW(List(), LVM_GETTOPINDEX, 0, 0));
    int page = static_cast<int>(SendMessageW(List(), LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_LE(top, 250);
    EXPECT_LT(250, top + page);
}

TEST_F(ModuleTest, DoubleClickPlaysTheTrackUnderTheMouse) {
    SetTracks(5, 0);
    Open();
    RECT row = {};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(List(), LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row)));
    LPARAM point = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(List(), WM_LBUTTONUP, 0, point);
    SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    SendMessageW(List(), WM_LBUTTONUP, 0, point);
    Pump();
    EXPECT_EQ(host.commands, std::vector<UINT>({IDM_TRACKBASE + 3}));
}

TEST_F(ModuleTest, EnterPlaysTheSelectedTrackOnceOrTheFocusedOneWithoutSelection) {
    SetTracks(5, 0);
    Open();
    Select(2);
    SetFocus(List());
    PressKey(List(), VK_RETURN);
    EXPECT_EQ(host.commands, std::vector<UINT>({IDM_TRACKBASE + 2}));

    Select(-1);
    host.current = 4;
    Call(PLUGIN_TRACKSTARTED, 4);
    host.commands.clear();
    PressKey(List(), VK_RETURN);
    EXPECT_EQ(host.commands, std::vector<UINT>({IDM_TRACKBASE + 4}));
}

TEST_F(ModuleTest, TypingSelectsTheNextTrackWhoseFileNameStartsWithIt) {
    host.tracks = {L"C:\\m\\Apple.mp3", L"C:\\m\\night.mp3", L"C:\\n\\Blue.mp3", L"C:\\n\\Noon.mp3"};
    Open();
    SetFocus(List());
    struct Typed { wchar_t key; int selected; } const typed[] = {{L'n', 1}, {L'n', 3}, {L'a', 0}, {L'z', 0}};
    for (const Typed& t : typed) {
        // Far apart, as separate searches rather than one typed word.
        Sleep(1100);
        PostMessageW(List(), WM_CHAR, t.key, 1);
        Pump();
        EXPECT_EQ(Selected(), t.selected) << static_cast<char>(t.key);
    }
}

TEST_F(ModuleTest, TabMovesFromTheListToTheButtonsAndEnterPressesTheFocusedOne) {
    SetTracks(3, 0);
    Open();
    SetFocus(List());
    PressKey(List(), VK_TAB);
    EXPECT_EQ(GetFocus(), Button(L"ファイルを追加(&A)..."));
    SetFocus(Button(L"次の曲"));
    PressKey(GetFocus(), VK_RETURN);
    EXPECT_EQ(host.commands, std::vector<UINT>({IDM_NEXT}));
}

TEST_F(ModuleTest, TransportButtonsAndMenuPostThePlayersCommands) {
    Open();
    struct Transport { const wchar_t* button; UINT command; } const transport[] = {
        {L"前の曲", IDM_PREV}, {L"再生", IDM_PLAY}, {L"一時停止", IDM_PAUSE}, {L"停止", IDM_STOP}, {L"次の曲", IDM_NEXT},
    };
    std::vector<UINT> expected;
    for (const Transport& t : transport) {
        Click(t.button);
        expected.push_back(t.command);
    }
    // The playback menu lists the same five commands first, in the player's order and texts.
    HMENU playback = GetSubMenu(GetMenu(Window()), 1);
    ASSERT_NE(playback, nullptr);
    wchar_t const* const texts[] = {L"前の曲(&F)", L"再生(&P)", L"一時停止(&Q)", L"停止(&S)", L"次の曲(&N)"};
    for (int i = 0; i < 5; ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(playback, i, text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, texts[i]);
        SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(playback, i), 0), 0);
        expected.push_back(transport[i].command);
    }
    Pump();
    EXPECT_EQ(host.commands, expected);
}

TEST_F(ModuleTest, SaveReportsFailureAndKeepsTheUnsavedMark) {
    SetTracks(2, 0);
    host.modified = true;
    Open();
    EXPECT_EQ(Title(), L"*Kiv - プレイリスト");
    EXPECT_EQ(StatusText(1), L"未保存の変更があります");

    host.saveSucceeds = false;
    Click(L"保存(&S)");
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(StatusText(2), L"保存に失敗しました");
    EXPECT_EQ(StatusText(1), L"未保存の変更があります");
    EXPECT_EQ(Title(), L"*Kiv - プレイリスト");

    host.saveSucceeds = true;
    SetFocus(List());
    PressKey(List(), 'S', true);
    EXPECT_EQ(host.saves, 2);
    EXPECT_EQ(StatusText(2), L"保存しました");
    EXPECT_EQ(StatusText(1), L"");
    EXPECT_EQ(Title(), L"Kiv - プレイリスト");
}

TEST_F(ModuleTest, AltWithAButtonsLetterPressesIt) {
    host.modified = true;
    Open();
    SetFocus(List());
    // What the system posts for Alt+S: a character with the Alt bit (29) set.
    PostMessageW(List(), WM_SYSCHAR, L's', 0x20000001);
    Pump();
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(StatusText(2), L"保存しました");
}

TEST_F(ModuleTest, ClosingHidesAndShowingAgainKeepsSizeAndPlace) {
    SetTracks(2, 0);
    Open();
    SetWindowPos(Window(), nullptr, 40, 50, 700, 500, SWP_NOZORDER);
    RECT before;
    GetWindowRect(Window(), &before);
    for (UINT close : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(VK_ESCAPE)}) {
        if (close == WM_CLOSE) SendMessageW(Window(), WM_CLOSE, 0, 0);
        else PressKey(List(), VK_ESCAPE);
        Pump();
        ASSERT_TRUE(IsWindow(Window()));
        EXPECT_FALSE(IsWindowVisible(Window()));
        Call(PLUGIN_SHOW);
        Pump();
        EXPECT_TRUE(IsWindowVisible(Window()));
        RECT after;
        GetWindowRect(Window(), &after);
        EXPECT_TRUE(EqualRect(&before, &after));
    }
    EXPECT_TRUE(host.commands.empty());
}

// Puts the work area back however the test ends.
struct WorkAreaRestorer {
    RECT saved = {};
    WorkAreaRestorer() { SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved, 0); }
    ~WorkAreaRestorer() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved, 0); }
};

// On a small screen at 150 or 200 % the size the window asks for is more than
// the work area: it opens within the work area, never under the taskbar.
TEST_F(ModuleTest, OpensWithinAWorkAreaSmallerThanTheSizeItAsksFor) {
    WorkAreaRestorer restorer;
    RECT small = {restorer.saved.left + 10, restorer.saved.top + 20, restorer.saved.left + 560,
                  restorer.saved.top + 380};
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &small, 0));
    SetTracks(2, 0);
    Open();
    RECT frame;
    ASSERT_TRUE(GetWindowRect(Window(), &frame));
    EXPECT_GE(frame.left, small.left);
    EXPECT_GE(frame.top, small.top);
    EXPECT_LE(frame.right, small.right);
    EXPECT_LE(frame.bottom, small.bottom);
}

TEST_F(ModuleTest, ShowRestoresAMinimizedWindow) {
    Open();
    ShowWindow(Window(), SW_MINIMIZE);
    Pump();
    ASSERT_TRUE(IsIconic(Window()));
    Call(PLUGIN_SHOW);
    Pump();
    EXPECT_FALSE(IsIconic(Window()));
    EXPECT_TRUE(IsWindowVisible(Window()));
}

}  // namespace
