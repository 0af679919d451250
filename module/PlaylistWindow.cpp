// The playlist window of the extension module: creation and release, layout,
// and the handling of the user's actions, all turned into host requests.
#include "module/PlaylistWindow.h"
#include <commctrl.h>
#include <shellapi.h>
#include <stddef.h>
#include "module/FileDialogs.h"
#include "module/KeyboardHook.h"
#include "module/ModuleHeap.h"
#include "module/ModuleMessages.h"
#include "module/Texts.h"

static wchar_t const WINDOW_CLASS[] = L"KivPlaylistWindow";

int const IDC_LIST = 100;
int const IDC_STATUS = 101;
int const IDC_ADDFILES = 1001;
int const IDC_ADDFOLDER = 1002;
int const IDC_SAVE = 1003;
int const IDC_CLOSE = 1004;
int const IDC_PLAYSELECTED = 1005;

// Commands that open a modal dialog arrive here with this message, posted, so
// the dialog never runs inside the keyboard hook or a notification.
UINT const WM_RUNDIALOG = WM_APP + 1;

struct ButtonSpec {
    int id;
    const wchar_t* text;
};

// The file buttons first, on the left; the transport buttons on the right.
static ButtonSpec const BUTTONS[] = {
    {IDC_ADDFILES, TEXT_BUTTON_ADDFILES}, {IDC_ADDFOLDER, TEXT_BUTTON_ADDFOLDER},
    {IDC_SAVE, TEXT_BUTTON_SAVE},         {IDM_PREV, TEXT_BUTTON_PREV},
    {IDM_PLAY, TEXT_BUTTON_PLAY},         {IDM_PAUSE, TEXT_BUTTON_PAUSE},
    {IDM_STOP, TEXT_BUTTON_STOP},         {IDM_NEXT, TEXT_BUTTON_NEXT},
};

static DWORD const WINDOW_STYLE = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
static DWORD const WINDOW_EXSTYLE = WS_EX_CONTROLPARENT;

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
    return bar;
}

bool PlaylistWindow::Attach(HINSTANCE moduleInstance, HWND hostWindow) {
    if (window) {
        host.window = hostWindow;
        return true;
    }
    // Without a host window there is nobody to ask for the playlist.
    if (!IsWindow(hostWindow)) return false;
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
    };
    accelerators = CreateAcceleratorTableW(const_cast<ACCEL*>(keys), sizeof(keys) / sizeof(keys[0]));
    HMENU menu = nullptr;
    bool made = accelerators && CreateFonts() && RegisterWindowClass() && (menu = BuildMenuBar()) != nullptr;
    if (made) {
        // The first place is the middle of the work area; from then on the
        // window keeps wherever the user puts it, since closing only hides it.
        SIZE size = FrameSize(ButtonRowWidth() + charWidth * 10, lineHeight * 30);
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int x = work.left + (work.right - work.left - size.cx) / 2;
        int y = work.top + (work.bottom - work.top - size.cy) / 2;
        CreateWindowExW(WINDOW_EXSTYLE, WINDOW_CLASS, TEXT_TITLE, WINDOW_STYLE, x > work.left ? x : work.left,
                        y > work.top ? y : work.top, size.cx, size.cy, nullptr, nullptr, instance, this);
        // The window owns the menu only once SetMenu has taken it.
        if (!window || !SetMenu(window, menu)) DestroyMenu(menu);
        made = window && GetMenu(window) == menu && KeyboardHook::Install(window, accelerators);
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
    Refresh();
    return true;
}

void PlaylistWindow::Detach() {
    Release();
}

// Frees everything Attach made, in reverse order; also the path of a failed Attach.
void PlaylistWindow::Release() {
    KeyboardHook::Remove();
    if (window) DestroyWindow(window);
    window = nullptr;
    if (windowClass) UnregisterClassW(WINDOW_CLASS, instance);
    windowClass = 0;
    if (accelerators) DestroyAcceleratorTable(accelerators);
    accelerators = nullptr;
    if (font) DeleteObject(font);
    if (boldFont) DeleteObject(boldFont);
    font = boldFont = nullptr;
    tracks.Clear();
    context.Release();
    host.window = nullptr;
}

// The message font and its bold form, with the sizes taken from them; on failure nothing changes.
// The fonts it replaces are the caller's to delete, once no control uses them.
bool PlaylistWindow::CreateFonts() {
    NONCLIENTMETRICSW metrics;
    memset(&metrics, 0, sizeof(metrics));
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        // Systems before Vista know the structure without its last field.
        metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &metrics.lfMessageFont);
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
        DrawTextW(dc, BUTTONS[i].text, -1, &bounds, DT_CALCRECT | DT_SINGLELINE);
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
    SendMessageW(list.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (int i = 0; i < BUTTON_COUNT; ++i)
        SendMessageW(buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    DeleteObject(oldFont);
    DeleteObject(oldBold);
    RECT client;
    GetClientRect(window, &client);
    OnSize(client.right, client.bottom);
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
    case WM_SIZE: OnSize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_GETMINMAXINFO: OnMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_ACTIVATE: OnActivate(LOWORD(wParam) != WA_INACTIVE); return 0;
    case WM_NEXTDLGCTL: OnNextControl(wParam, lParam); return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    case WM_RUNDIALOG: RunDialog(static_cast<int>(wParam)); return 0;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_SETTINGCHANGE: OnSettingChange(wParam); return 0;
    case WM_CLOSE: Hide(); return 0;
    case WM_NCDESTROY:
        KeyboardHook::Remove();
        window = status = lastFocus = nullptr;
        list.window = nullptr;
        memset(buttons, 0, sizeof(buttons));
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool PlaylistWindow::OnCreate() {
    if (!list.Create(window, IDC_LIST, font, charWidth)) return false;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        buttons[i] = CreateWindowExW(0, WC_BUTTONW, BUTTONS[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                     0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(BUTTONS[i].id)),
                                     instance, nullptr);
        if (!buttons[i]) return false;
        SendMessageW(buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS)), instance, nullptr);
    if (!status) return false;
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    lastFocus = list.window;
    return true;
}

int PlaylistWindow::ButtonRowWidth() const {
    int margin = lineHeight / 2;
    int width = margin * 2 + charWidth * 4;  // the gap between the two groups
    for (int i = 0; i < BUTTON_COUNT; ++i) width += buttonWidths[i] + margin / 2;
    return width;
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
    RECT bar;
    GetWindowRect(status, &bar);
    int statusHeight = bar.bottom - bar.top;
    int parts[4] = {charWidth * 10, charWidth * 36, charWidth * 66, -1};
    SendMessageW(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));

    int margin = lineHeight / 2;
    int gap = margin / 2;
    int buttonHeight = lineHeight * 7 / 4;
    int buttonTop = height - statusHeight - margin - buttonHeight;
    int listHeight = buttonTop - margin * 2;
    HDWP moves = BeginDeferWindowPos(BUTTON_COUNT + 1);
    if (moves) moves = DeferWindowPos(moves, list.window, nullptr, margin, margin, width - margin * 2,
                                      listHeight > 0 ? listHeight : 0, SWP_NOZORDER | SWP_NOACTIVATE);
    int left = margin;
    for (int i = 0; i < FILE_BUTTON_COUNT && moves; ++i) {
        moves = DeferWindowPos(moves, buttons[i], nullptr, left, buttonTop, buttonWidths[i], buttonHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        left += buttonWidths[i] + gap;
    }
    int right = width - margin;
    for (int i = BUTTON_COUNT - 1; i >= FILE_BUTTON_COUNT && moves; --i) {
        right -= buttonWidths[i];
        moves = DeferWindowPos(moves, buttons[i], nullptr, right, buttonTop, buttonWidths[i], buttonHeight,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        right -= gap;
    }
    if (moves) EndDeferWindowPos(moves);
    list.FitLastColumn();
}

void PlaylistWindow::OnMinMaxInfo(MINMAXINFO* info) {
    if (!lineHeight) return;
    SIZE smallest = FrameSize(ButtonRowWidth(), lineHeight * 12);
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
    int activated = -1;
    LRESULT result = list.OnNotify(header, tracks, boldFont, &activated);
    host.PlayTrack(activated);
    return result;
}

void PlaylistWindow::OnCommand(int id) {
    switch (id) {
    case IDC_ADDFILES:
    case IDC_ADDFOLDER: PostMessageW(window, WM_RUNDIALOG, id, 0); break;
    case IDC_SAVE: Save(); break;
    case IDC_PLAYSELECTED: PlaySelected(); break;
    case IDOK: OnEnter(); break;
    case IDCANCEL:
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
}

void PlaylistWindow::Refresh() {
    tracks.Reload(host);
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
    wchar_t count[32];
    wsprintfW(count, TEXT_STATUS_COUNT, tracks.count);
    SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(count));
    SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(modified ? TEXT_STATUS_MODIFIED : L""));
    SendMessageW(status, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(notice));
    int unloaded = host.UnloadedCount();
    wchar_t lines[48] = L"";
    if (unloaded > 0) wsprintfW(lines, TEXT_STATUS_UNLOADED, unloaded);
    SendMessageW(status, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(lines));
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

void PlaylistWindow::OnTrackStarted(int index) {
    if (!window) return;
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
    int selected = list.Selected();
    return selected >= 0 && selected < tracks.count ? selected : host.Count();
}

void PlaylistWindow::FinishInsert(int selected, int position, int added) {
    if (added) wsprintfW(notice, TEXT_STATUS_ADDED, added);
    else lstrcpynW(notice, TEXT_STATUS_NOTADDED, sizeof(notice) / sizeof(notice[0]));
    Refresh();
    // The selection stays on the same track, which the new ones pushed down.
    if (selected >= 0 && selected + added < tracks.count) list.Select(selected + added);
    else if (added) SendMessageW(list.window, LVM_ENSUREVISIBLE, position + added - 1, FALSE);
}

void PlaylistWindow::AddFiles() {
    wchar_t* extensions = host.AllowExtAlloc();
    wchar_t* picked = PickFilesAlloc(window, extensions);
    FreeBlock(extensions);
    if (!picked) return;
    int selected = list.Selected();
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
    int selected = list.Selected();
    int position = InsertPosition();
    int added = host.InsertFolder(position, folder);
    FreeBlock(folder);
    FinishInsert(selected, position, added);
}

void PlaylistWindow::OnDropFiles(HDROP drop) {
    int selected = list.Selected();
    int position = InsertPosition();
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
    int selected = list.Selected();
    host.PlayTrack(selected >= 0 ? selected : list.Focused());
}
