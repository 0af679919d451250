// The playlist window of the extension module: creation and release, layout,
// and the handling of the user's actions, all turned into host requests.
#include "module/PlaylistWindow.h"
#include "module/SavedTags.h"
#include <commctrl.h>
#include <shellapi.h>
#include <stddef.h>
#include "module/FileDialogs.h"
#include "module/KeyboardHook.h"
#include "module/ModuleHeap.h"
#include "module/ModuleMessages.h"
#include "module/Texts.h"
#include "module/WindowIds.h"

static wchar_t const WINDOW_CLASS[] = L"KivPlaylistWindow";

UINT_PTR const IDT_POSITION = 1;
UINT const POSITION_PERIOD_MS = 250;  // a few times a second, while the window is shown
int const SEEK_STEP_MS = 5000;

struct ButtonSpec {
    int id;
    const wchar_t* const* text;  // the text of the language chosen at attach
};

// The file buttons first, on the left; the transport buttons on the right.
static ButtonSpec const BUTTONS[] = {
    {IDC_ADDFILES, &TEXT_BUTTON_ADDFILES}, {IDC_ADDFOLDER, &TEXT_BUTTON_ADDFOLDER},
    {IDC_SAVE, &TEXT_BUTTON_SAVE},         {IDM_PREV, &TEXT_BUTTON_PREV},
    {IDM_PLAY, &TEXT_BUTTON_PLAY},         {IDM_PAUSE, &TEXT_BUTTON_PAUSE},
    {IDM_STOP, &TEXT_BUTTON_STOP},         {IDM_NEXT, &TEXT_BUTTON_NEXT},
};

static DWORD const WINDOW_STYLE = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
static DWORD const WINDOW_EXSTYLE = WS_EX_CONTROLPARENT;

// Functions of Windows 10 (1607 and later), looked up where they are used:
// Windows 7 and 8 lack them and would not load a module that imports them.
static FARPROC User32Function(const char* name) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return user ? GetProcAddress(user, name) : nullptr;
}

// The DPI the system gives windows that do not ask for their monitor's.
static int SystemDpi() {
    HDC dc = GetDC(nullptr);
    int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return value > 0 ? value : 96;
}

// The menu bar; DestroyMenu on the bar frees its popups, which are attached at once.
static HMENU BuildMenuBar() {
    HMENU bar = CreateMenu();
    if (!bar) return nullptr;
    HMENU file = CreatePopupMenu();
    if (!file || !AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), TEXT_MENU_FILE)) {
        if (file) DestroyMenu(file);
        DestroyMenu(bar);
        return nullptr;
    }
    AppendMenuW(file, MF_STRING, IDC_ADDFILES, TEXT_MENU_ADDFILES);
    AppendMenuW(file, MF_STRING, IDC_ADDFOLDER, TEXT_MENU_ADDFOLDER);
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDC_SAVE, TEXT_MENU_SAVE);
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDC_CLOSE, TEXT_MENU_CLOSE);
    HMENU playback = CreatePopupMenu();
    if (!playback || !AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(playback), TEXT_MENU_PLAYBACK)) {
        if (playback) DestroyMenu(playback);
        DestroyMenu(bar);
        return nullptr;
    }
    AppendMenuW(playback, MF_STRING, IDM_PREV, TEXT_MENU_PREV);
    AppendMenuW(playback, MF_STRING, IDM_PLAY, TEXT_MENU_PLAY);
    AppendMenuW(playback, MF_STRING, IDM_PAUSE, TEXT_MENU_PAUSE);
    AppendMenuW(playback, MF_STRING, IDM_STOP, TEXT_MENU_STOP);
    AppendMenuW(playback, MF_STRING, IDM_NEXT, TEXT_MENU_NEXT);
    AppendMenuW(playback, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(playback, MF_STRING, IDC_PLAYSELECTED, TEXT_MENU_PLAYSELECTED);
    HMENU edit = BuildEditMenu();
    if (!edit || !AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), TEXT_MENU_EDIT)) {
        if (edit) DestroyMenu(edit);
        DestroyMenu(bar);
        return nullptr;
    }
    return bar;
}

bool PlaylistWindow::Attach(HINSTANCE moduleInstance, HWND hostWindow) {
    if (window) {
        host.window = hostWindow;
        return true;
    }
    // Without a host window there is nobody to ask for the playlist.
    if (!IsWindow(hostWindow)) return false;
    LoadTexts();
    instance = moduleInstance;
    host.window = hostWindow;
    tracks.Clear();
    notice[0] = 0;
    context.Create(instance);
    ActivationScope scope(context);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    static ACCEL const keys[] = {
        {FCONTROL | FVIRTKEY, 'O', IDC_ADDFILES},
        {FCONTROL | FVIRTKEY, 'S', IDC_SAVE},
        {FVIRTKEY, VK_DELETE, IDC_REMOVE},
        {FCONTROL | FVIRTKEY, 'Z', IDC_UNDO},
        {FCONTROL | FVIRTKEY, 'Y', IDC_REDO},
        {FCONTROL | FVIRTKEY, 'A', IDC_SELECTALL},
        {FALT | FVIRTKEY, VK_UP, IDC_MOVEUP},
        {FALT | FVIRTKEY, VK_DOWN, IDC_MOVEDOWN},
        {FCONTROL | FVIRTKEY, 'F', IDC_FIND},
    };
    static ACCEL const textKeys[] = {
        {FCONTROL | FVIRTKEY, 'O', IDC_ADDFILES},
        {FCONTROL | FVIRTKEY, 'S', IDC_SAVE},
        {FCONTROL | FVIRTKEY, 'F', IDC_FIND},
    };
    accelerators = CreateAcceleratorTableW(const_cast<ACCEL*>(keys), sizeof(keys) / sizeof(keys[0]));
    textAccelerators = CreateAcceleratorTableW(const_cast<ACCEL*>(textKeys), sizeof(textKeys) / sizeof(textKeys[0]));
    HMENU menu = nullptr;
    dpi = SystemDpi();
    bool made = accelerators && textAccelerators && CreateFonts() && RegisterWindowClass() &&
                PositionBar::Register(instance) && (menu = BuildMenuBar()) != nullptr;
    if (made) {
        // The first place is the middle of the work area; from then on the
        // window keeps wherever the user puts it, since closing only hides it.
        SIZE size = FrameSize(ButtonRowWidth() + charWidth * 10, lineHeight * 30);
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // At 150 % and more on a small screen the wished size is larger than
        // the work area: the window then takes the work area, never the taskbar.
        if (size.cx > work.right - work.left) size.cx = work.right - work.left;
        if (size.cy > work.bottom - work.top) size.cy = work.bottom - work.top;
        int x = work.left + (work.right - work.left - size.cx) / 2;
        int y = work.top + (work.bottom - work.top - size.cy) / 2;
        CreateWindowExW(WINDOW_EXSTYLE, WINDOW_CLASS, TEXT_TITLE, WINDOW_STYLE, x > work.left ? x : work.left,
                        y > work.top ? y : work.top, size.cx, size.cy, nullptr, nullptr, instance, this);
        // The window owns the menu only once SetMenu has taken it.
        if (!window || !SetMenu(window, menu)) DestroyMenu(menu);
        made = window && GetMenu(window) == menu && KeyboardHook::Install(window, accelerators, textAccelerators);
        // Opened on a monitor of another DPI than the system's: sized for it,
        // as Windows would when it moved there.
        typedef UINT(WINAPI * DpiForWindow)(HWND);
        DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(User32Function("GetDpiForWindow"));
        int monitorDpi = made && dpiForWindow ? static_cast<int>(dpiForWindow(window)) : dpi;
        RECT place;
        if (monitorDpi != dpi && GetWindowRect(window, &place)) {
            place.right = place.left + MulDiv(place.right - place.left, monitorDpi, dpi);
            place.bottom = place.top + MulDiv(place.bottom - place.top, monitorDpi, dpi);
            OnDpiChanged(monitorDpi, &place);
        }
    }
    if (!made) {
        Release();
        return false;
    }
    // The player's own icon, from the class of the window it handed us; the
    // icons stay the player's and are not freed here.
    HICON bigIcon = reinterpret_cast<HICON>(GetClassLongPtrW(hostWindow, GCLP_HICON));
    HICON smallIcon = reinterpret_cast<HICON>(GetClassLongPtrW(hostWindow, GCLP_HICONSM));
    if (bigIcon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    if (smallIcon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    DragAcceptFiles(window, TRUE);
    // Without the tags' thread the list still shows every track by its file name.
    tagsFile = SavedTagsPath();
    if (tags.Create() && tagReader.Start(&tags, window, tagsFile)) list.tags = &tags;
    hostClose.Create(instance, hostWindow, OnHostClosing, this);
    Refresh();
    return true;
}

void PlaylistWindow::Detach() {
    Release();
}

// Frees everything Attach made, in reverse order; also the path of a failed Attach.
void PlaylistWindow::Release() {
    hostClose.Destroy();
    tagReader.Stop();
    SaveTags();
    FreeBlock(tagsFile);
    tagsFile = nullptr;
    list.tags = nullptr;
    tags.Destroy();
    check.Cancel();
    check.Finish();
    check.Release();
    ForgetSteps();
    KeyboardHook::Remove();
    if (window) DestroyWindow(window);
    window = nullptr;
    if (windowClass) UnregisterClassW(WINDOW_CLASS, instance);
    windowClass = 0;
    if (instance) PositionBar::Unregister(instance);
    if (accelerators) DestroyAcceleratorTable(accelerators);
    accelerators = nullptr;
    if (textAccelerators) DestroyAcceleratorTable(textAccelerators);
    textAccelerators = nullptr;
    if (font) DeleteObject(font);
    if (boldFont) DeleteObject(boldFont);
    font = boldFont = nullptr;
    tracks.SetFilter(nullptr);
    tracks.Clear();
    list.Destroy();
    context.Release();
    host.window = nullptr;
}

// What was read goes into the tags cache file at the close, not after every track: one
// write of the whole file.
void PlaylistWindow::SaveTags() {
    if (tagsFile) tags.Save(tagsFile);
}

// The player ends its process right after this, with our thread still running: the file
// is written from what the cache holds now, under its lock.
void PlaylistWindow::OnHostClosing(void* self) {
    static_cast<PlaylistWindow*>(self)->SaveTags();
}

// The message font and its bold form, with the sizes taken from them; on failure nothing changes.
// The fonts it replaces are the caller's to delete, once no control uses them.
bool PlaylistWindow::CreateFonts() {
    NONCLIENTMETRICSW metrics;
    memset(&metrics, 0, sizeof(metrics));
    metrics.cbSize = sizeof(metrics);
    typedef BOOL(WINAPI * ParametersForDpi)(UINT, UINT, PVOID, UINT, UINT);
    ParametersForDpi forDpi = reinterpret_cast<ParametersForDpi>(User32Function("SystemParametersInfoForDpi"));
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, static_cast<UINT>(dpi))) {
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
            // Systems before Vista know the structure without its last field.
            metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
            if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
                GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &metrics.lfMessageFont);
        }
        // Those are at the system's DPI.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, SystemDpi());
    }
    HFONT plain = CreateFontIndirectW(&metrics.lfMessageFont);
    metrics.lfMessageFont.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = plain && bold ? GetDC(nullptr) : nullptr;
    if (!dc) {
        if (plain) DeleteObject(plain);
        if (bold) DeleteObject(bold);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, plain);
    TEXTMETRICW text;
    GetTextMetricsW(dc, &text);
    lineHeight = text.tmHeight > 8 ? text.tmHeight : 8;
    charWidth = text.tmAveCharWidth > 3 ? text.tmAveCharWidth : 3;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        RECT bounds = {0, 0, 0, 0};
        DrawTextW(dc, *BUTTONS[i].text, -1, &bounds, DT_CALCRECT | DT_SINGLELINE);
        int width = bounds.right - bounds.left + charWidth * 4;
        buttonWidths[i] = width > charWidth * 10 ? width : charWidth * 10;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    font = plain;
    boldFont = bold;
    return true;
}

// The user chose another message font (or size): the controls take it up and the layout follows.
void PlaylistWindow::OnSettingChange(WPARAM action) {
    if (action != SPI_SETNONCLIENTMETRICS || !window) return;
    HFONT oldFont = font, oldBold = boldFont;
    if (!CreateFonts()) return;
    TakeUpFonts(oldFont, oldBold);
    RECT client;
    GetClientRect(window, &client);
    OnSize(client.right, client.bottom);
}

// The window went to a monitor of another DPI (or that monitor's scale
// changed): fonts, column widths, buttons and the smallest size are made anew
// for it, and the window takes the place Windows suggests. Wine keeps one DPI
// per session and sends none of this; the tests send it.
void PlaylistWindow::OnDpiChanged(int newDpi, const RECT* suggested) {
    if (!window || newDpi < 48 || newDpi > 1536 || newDpi == dpi) return;
    int oldDpi = dpi;
    HFONT oldFont = font, oldBold = boldFont;
    dpi = newDpi;
    if (!CreateFonts()) {
        dpi = oldDpi;
        return;
    }
    TakeUpFonts(oldFont, oldBold);
    list.ScaleColumns(oldDpi, newDpi);
    if (suggested && suggested->right > suggested->left && suggested->bottom > suggested->top)
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    GetClientRect(window, &client);
    OnSize(client.right, client.bottom);
}

// The controls take up the new fonts; the old ones go once nothing uses them.
void PlaylistWindow::TakeUpFonts(HFONT oldFont, HFONT oldBold) {
    SendMessageW(list.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (int i = 0; i < BUTTON_COUNT; ++i)
        SendMessageW(buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    bar.SetFont(font);
    DeleteObject(oldFont);
    DeleteObject(oldBold);
}

bool PlaylistWindow::RegisterWindowClass() {
    WNDCLASSEXW info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.lpfnWndProc = WindowProc;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = WINDOW_CLASS;
    info.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass = RegisterClassExW(&info);
    if (!windowClass && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        // Left from an earlier load of the module at the same address that was freed
        // without a detach; its procedure may be gone, so register ours anew.
        UnregisterClassW(WINDOW_CLASS, instance);
        windowClass = RegisterClassExW(&info);
    }
    return windowClass != 0;
}

LRESULT CALLBACK PlaylistWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    PlaylistWindow* self;
    if (message == WM_NCCREATE) {
        self = static_cast<PlaylistWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window = hwnd;
    } else {
        self = reinterpret_cast<PlaylistWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The player's loop dispatches to us without our context; dialogs and
    // controls made from here must still come from common controls 6.
    ActivationScope scope(self->context);
    return self->Dispatch(message, wParam, lParam);
}

LRESULT PlaylistWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) FollowPosition(false);
        else if (IsWindowVisible(window)) FollowPosition(true);
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO: OnMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_ACTIVATE: OnActivate(LOWORD(wParam) != WA_INACTIVE); return 0;
    case WM_NEXTDLGCTL: OnNextControl(wParam, lParam); return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FILTER) {
            if (HIWORD(wParam) == EN_CHANGE) OnFilterChanged();
            return 0;
        }
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_RUNDIALOG: RunDialog(static_cast<int>(wParam)); return 0;
    case WM_TAGSREAD: SetTimer(window, TIMER_TAGS, TAGS_SHOW_MS, nullptr); return 0;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == list.window) {
            ShowContextMenu(lParam);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (dragging) {
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(window, &at);
            OnDragMove(at);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (dragging) {
            EndDrag(true);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        if (dragging) EndDrag(false);
        return 0;
    case WM_MISSINGPROGRESS: OnMissingProgress(static_cast<int>(wParam)); return 0;
    case WM_MISSINGDONE: OnMissingDone(); return 0;
    case WM_SETTINGCHANGE: OnSettingChange(wParam); return 0;
    case WM_SEEKKEY: return OnSeekKey(wParam, reinterpret_cast<HWND>(lParam));
    case WM_TIMER:
        if (wParam == IDT_POSITION) bar.Update();
        if (wParam == TIMER_TAGS) OnTagsRead();
        return 0;
    case WM_SHOWWINDOW: FollowPosition(wParam != 0); break;
    case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_CLOSE: Hide(); return 0;
    case WM_NCDESTROY:
        KeyboardHook::Remove();
        window = status = lastFocus = filterBox = nullptr;
        list.window = nullptr;
        memset(buttons, 0, sizeof(buttons));
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool PlaylistWindow::OnCreate() {
    if (!list.Create(window, IDC_LIST, font, charWidth)) return false;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        buttons[i] = CreateWindowExW(0, WC_BUTTONW, *BUTTONS[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                     0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(BUTTONS[i].id)),
                                     instance, nullptr);
        if (!buttons[i]) return false;
        SendMessageW(buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    filterBox = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILTER)), instance, nullptr);
    if (!filterBox) return false;
    SendMessageW(filterBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(filterBox, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(TEXT_FILTER_CUE));
    // Before the list in the tab order, as it stands above it.
    SetWindowPos(filterBox, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS)), instance, nullptr);
    if (!status) return false;
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!bar.Create(window, IDC_POSITION, instance, font, &host)) return false;
    lastFocus = list.window;
    return true;
}

// The buttons from first to end (not included) side by side, with the gaps between them.
int PlaylistWindow::GroupWidth(int first, int end) const {
    int gap = lineHeight / 4;
    int width = 0;
    for (int i = first; i < end; ++i) width += buttonWidths[i] + (i > first ? gap : 0);
    return width;
}

// The client width that holds both groups of buttons on one row.
int PlaylistWindow::ButtonRowWidth() const {
    int margin = lineHeight / 2;
    // charWidth * 4: the gap between the two groups.
    return margin * 2 + GroupWidth(0, FILE_BUTTON_COUNT) + charWidth * 4 + GroupWidth(FILE_BUTTON_COUNT, BUTTON_COUNT);
}

SIZE PlaylistWindow::FrameSize(int clientWidth, int clientHeight) const {
    RECT frame = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, WINDOW_STYLE, TRUE, WINDOW_EXSTYLE);
    SIZE size = {frame.right - frame.left, frame.bottom - frame.top};
    return size;
}

void PlaylistWindow::OnSize(int width, int height) {
    if (!status || !list.window) return;
    SendMessageW(status, WM_SIZE, 0, 0);
    RECT statusBounds;
    GetWindowRect(status, &statusBounds);
    int statusHeight = statusBounds.bottom - statusBounds.top;
    int parts[4] = {charWidth * 30, charWidth * 56, charWidth * 86, -1};
    SendMessageW(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));

    int margin = lineHeight / 2;
    int gap = lineHeight / 4;
    int buttonHeight = lineHeight * 7 / 4;
    // The transport buttons sit on the right of the file buttons while both
    // fit; in a narrower window they go to a row of their own below them. The
    // position bar goes above the buttons, at a height made from the font, so
    // it grows with the DPI like the buttons do.
    int transportTop = height - statusHeight - margin - buttonHeight;
    int fileTop = width >= ButtonRowWidth() ? transportTop : transportTop - gap - buttonHeight;
    int barHeight = bar.Height(lineHeight);
    int barTop = fileTop - gap - barHeight;
    int listTop = margin;
    HDWP moves = BeginDeferWindowPos(BUTTON_COUNT + 3);
    if (filterBox && IsWindowVisible(filterBox)) {
        int boxHeight = lineHeight * 3 / 2 + 2;
        if (moves) moves = DeferWindowPos(moves, filterBox, nullptr, margin, margin, width - margin * 2, boxHeight,
                                          SWP_NOZORDER | SWP_NOACTIVATE);
        listTop += boxHeight + gap;
    }
    int listHeight = barTop - gap - listTop;
    if (moves) moves = DeferWindowPos(moves, list.window, nullptr, margin, listTop, width - margin * 2,
                                      listHeight > 0 ? listHeight : 0, SWP_NOZORDER | SWP_NOACTIVATE);
    if (moves) moves = DeferWindowPos(moves, bar.window, nullptr, margin, barTop, width - margin * 2, barHeight,
                                      SWP_NOZORDER | SWP_NOACTIVATE);
    int left = margin;
    for (int i = 0; i < FILE_BUTTON_COUNT && moves; ++i) {
        moves = DeferWindowPos(moves, buttons[i], nullptr, left, fileTop, buttonWidths[i], buttonHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        left += buttonWidths[i] + gap;
    }
    int right = width - margin;
    for (int i = BUTTON_COUNT - 1; i >= FILE_BUTTON_COUNT && moves; --i) {
        right -= buttonWidths[i];
        moves = DeferWindowPos(moves, buttons[i], nullptr, right, transportTop, buttonWidths[i], buttonHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        right -= gap;
    }
    if (moves) EndDeferWindowPos(moves);
    list.FitLastColumn();
}

void PlaylistWindow::OnMinMaxInfo(MINMAXINFO* info) {
    if (!lineHeight) return;
    // Narrow enough for the wider group of buttons alone, on its own row.
    int files = GroupWidth(0, FILE_BUTTON_COUNT), transport = GroupWidth(FILE_BUTTON_COUNT, BUTTON_COUNT);
    SIZE smallest = FrameSize(lineHeight + (files > transport ? files : transport), lineHeight * 14);
    info->ptMinTrackSize.x = smallest.cx;
    info->ptMinTrackSize.y = smallest.cy;
}

void PlaylistWindow::OnActivate(bool active) {
    // A plain window gives the focus to itself on activation; put it back on
    // the control that had it, as a dialog does.
    if (!active) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) lastFocus = focus;
        return;
    }
    SetFocus(lastFocus && IsWindow(lastFocus) ? lastFocus : list.window);
}

void PlaylistWindow::OnNextControl(WPARAM wParam, LPARAM lParam) {
    // IsDialogMessageW moves the focus with this message, which only a dialog's
    // default procedure understands.
    HWND next = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
    if (next) SetFocus(next);
}

LRESULT PlaylistWindow::OnNotify(NMHDR* header) {
    if (header->hwndFrom != list.window) return 0;
    if (header->code == LVN_BEGINDRAG) {
        BeginDrag();
        return 0;
    }
    if (header->code == LVN_COLUMNCLICK) {
        SortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        return 0;
    }
    int activated = -1;
    LRESULT result = list.OnNotify(header, tracks, boldFont, &activated);
    host.PlayTrack(activated);
    return result;
}

void PlaylistWindow::OnCommand(int id) {
    switch (id) {
    case IDC_ADDFILES:
    case IDC_ADDFOLDER:
    case IDC_CLEAR: PostMessageW(window, WM_RUNDIALOG, id, 0); break;
    case IDC_REMOVE: RemoveSelected(); break;
    case IDC_REMOVEMISSING: RemoveMissing(); break;
    case IDC_REMOVEDUPLICATES: RemoveDuplicates(); break;
    case IDC_MOVEUP: MoveSelected(-1); break;
    case IDC_MOVEDOWN: MoveSelected(1); break;
    case IDC_SORTNAME:
    case IDC_SORTFOLDER:
    case IDC_SORTPATH:
    case IDC_SORTTITLE:
    case IDC_SORTARTIST:
    case IDC_SORTALBUM:
    case IDC_SORTLENGTH:
    case IDC_REVERSE:
    case IDC_SHUFFLE: Sort(id); break;
    case IDC_UNDO: Undo(); break;
    case IDC_REDO: Redo(); break;
    case IDC_SELECTALL: list.SelectAll(); break;
    case IDC_FIND: ShowFilter(); break;
    case IDC_SAVE: Save(); break;
    case IDC_PLAYSELECTED: PlaySelected(); break;
    case IDOK: OnEnter(); break;
    case IDCANCEL:
        // Esc first stops a running check; the next one closes the window.
        if (check.Running()) {
            check.Cancel();
            break;
        }
        if (filterBox && IsWindowVisible(filterBox)) {
            HideFilter();
            break;
        }
        Hide();
        break;
    case IDC_CLOSE: Hide(); break;
    case IDM_PREV:
    case IDM_PLAY:
    case IDM_PAUSE:
    case IDM_STOP:
    case IDM_NEXT: host.Command(id); break;
    }
}

// Enter, as IsDialogMessageW reports it: there is no default button, so it
// plays the selected track in the list and presses a focused button.
void PlaylistWindow::OnEnter() {
    HWND focus = GetFocus();
    if (focus == list.window) {
        PlaySelected();
        return;
    }
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (focus == buttons[i]) OnCommand(BUTTONS[i].id);
}

void PlaylistWindow::RunDialog(int id) {
    if (id == IDC_ADDFILES) AddFiles();
    if (id == IDC_ADDFOLDER) AddFolder();
    if (id == IDC_CLEAR) ClearAll();
}

void PlaylistWindow::Refresh() {
    ForgetSort();
    tracks.Reload(host);
    tags.Reset(tracks);
    tagReader.LookUp(host.window);
    tagReader.Wake();
    list.Show(tracks);
    UpdateState();
}

// The title and the status bar: the track count, whether the playlist has
// unsaved changes (asked of the host each time), the last action's outcome,
// and how many lines of the playlist file the player kept without loading
// them (their drive may be offline; they stay in the file).
void PlaylistWindow::UpdateState() {
    if (!window) return;
    bool modified = host.IsModified();
    SetWindowTextW(window, modified ? TEXT_TITLE_MODIFIED : TEXT_TITLE);
    wchar_t count[96];
    if (tracks.Filtered()) wsprintfW(count, TEXT_STATUS_FILTERED, tracks.RowCount(), tracks.count);
    else wsprintfW(count, TEXT_STATUS_COUNT, tracks.count);
    tags.StatusText(tagReader.CanRead(), count + lstrlenW(count));
    SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(count));
    SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(modified ? TEXT_STATUS_MODIFIED : L""));
    SendMessageW(status, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(notice));
    int unloaded = host.UnloadedCount();
    wchar_t lines[48] = L"";
    if (unloaded > 0) wsprintfW(lines, TEXT_STATUS_UNLOADED, unloaded);
    SendMessageW(status, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(lines));
}

// News from the tags' thread, a few times a second at most however fast files are read:
// the rows on screen and the status bar show it, and the thread may tell again.
void PlaylistWindow::OnTagsRead() {
    if (!window) return;
    KillTimer(window, TIMER_TAGS);
    tags.Told();
    InvalidateRect(list.window, nullptr, FALSE);
    UpdateState();
    OnTagsReadForSort();
}

void PlaylistWindow::Show() {
    if (!window) return;
    Refresh();
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    else if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    if (tracks.current >= 0) list.FocusRow(tracks.current);
    SetFocus(list.window);
}

void PlaylistWindow::Hide() {
    ShowWindow(window, SW_HIDE);
}

// The bar follows the track only while the window can be seen: hidden or minimised it asks
// the player nothing.
void PlaylistWindow::FollowPosition(bool on) {
    if (!window) return;
    if (on) {
        SetTimer(window, IDT_POSITION, POSITION_PERIOD_MS, nullptr);
        bar.Update();
    } else {
        KillTimer(window, IDT_POSITION);
    }
}

// Left and Right seek by a step, except in the list, where they are the list's own; with Ctrl
// they seek wherever the focus is.
LRESULT PlaylistWindow::OnSeekKey(WPARAM key, HWND focus) {
    bool control = GetKeyState(VK_CONTROL) < 0;
    if (!control && focus == list.window) return 0;
    host.SeekBy(key == VK_LEFT ? -SEEK_STEP_MS : SEEK_STEP_MS);
    bar.Update();
    return 1;
}

void PlaylistWindow::OnTrackStarted(int index) {
    if (!window) return;
    // With InitType=2 the library comes only with the first track; the tags
    // did not follow the edits made before it.
    bool couldRead = tagReader.CanRead();
    tagReader.LookUp(host.window);
    if (!couldRead) FollowTags();
    // The playlist only grows, so an unchanged count means unchanged paths and
    // only the mark moves; long lists are then not read again at every track.
    if (host.Count() == tracks.count) {
        int now = host.Current();
        tracks.current = now < tracks.count ? now : -1;
        InvalidateRect(list.window, nullptr, FALSE);
        UpdateState();
    } else {
        Refresh();
    }
    if (index >= 0 && index < tracks.count) tracks.current = index;
    if (tracks.current >= 0) list.FocusRow(tracks.current);
}

// New tracks go before the selected one, or at the end when none is selected.
int PlaylistWindow::InsertPosition() const {
    int selected = list.Anchor();
    return selected >= 0 && selected < tracks.count ? selected : host.Count();
}

void PlaylistWindow::FinishInsert(int selected, int position, int added) {
    if (added) wsprintfW(notice, TEXT_STATUS_ADDED, added);
    else lstrcpynW(notice, TEXT_STATUS_NOTADDED, sizeof(notice) / sizeof(notice[0]));
    int before = tracks.count;
    Refresh();
    if (added && tracks.count == before + added) RecordInsert(position, added);
    else if (added) ForgetSteps();
    // The selection stays on the same track, which the new ones pushed down.
    if (selected >= 0 && selected + added < tracks.count) list.Select(selected + added);
    else if (added) SendMessageW(list.window, LVM_ENSUREVISIBLE, position + added - 1, FALSE);
}

void PlaylistWindow::AddFiles() {
    wchar_t* extensions = host.AllowExtAlloc();
    wchar_t* picked = PickFilesAlloc(window, extensions);
    FreeBlock(extensions);
    if (!picked) return;
    int selected = list.Anchor();
    int position = InsertPosition();
    int added = 0;
    for (const wchar_t* path = picked; *path; path += lstrlenW(path) + 1)
        added += host.InsertFile(position + added, path);
    FreeBlock(picked);
    FinishInsert(selected, position, added);
}

void PlaylistWindow::AddFolder() {
    wchar_t* folder = PickFolderAlloc(window);
    if (!folder) return;
    int selected = list.Anchor();
    int position = InsertPosition();
    int added = host.InsertFolder(position, folder);
    FreeBlock(folder);
    FinishInsert(selected, position, added);
}

void PlaylistWindow::OnDropFiles(HDROP drop) {
    int selected = list.Anchor();
    int position = InsertPosition();
    // Dropped on the list, the files go into the gap nearest the pointer.
    POINT at;
    if (!tracks.Filtered() && DragQueryPoint(drop, &at)) {
        MapWindowPoints(window, list.window, &at, 1);
        RECT area;
        GetClientRect(list.window, &area);
        if (PtInRect(&area, at)) position = DropPositionAt(at);
    }
    int added = 0;
    UINT total = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < total; ++i) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        wchar_t* path = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
        if (!path) continue;
        if (DragQueryFileW(drop, i, path, length + 1)) added += host.Insert(position + added, path);
        FreeBlock(path);
    }
    DragFinish(drop);
    FinishInsert(selected, position, added);
}

void PlaylistWindow::Save() {
    bool saved = host.Save();
    lstrcpynW(notice, saved ? TEXT_STATUS_SAVED : TEXT_STATUS_SAVEFAILED, sizeof(notice) / sizeof(notice[0]));
    if (!saved) MessageBeep(MB_ICONWARNING);
    UpdateState();
}

// The selected track, or the row with the focus (the current track after a
// start) when nothing is selected.
void PlaylistWindow::PlaySelected() {
    int selected = list.Anchor();
    host.PlayTrack(selected >= 0 ? selected : list.Focused());
}
