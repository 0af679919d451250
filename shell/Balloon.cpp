// The ten-second notice beside the tray: a tracking tooltip of the common
// controls, placed by the program next to the notification area.
#include "shell/Balloon.h"
#include <commctrl.h>

// TOOLINFOW up to and including lParam: the size every tooltip version accepts.
static UINT const TOOLINFO_SIZE = 44;

HWND FindTrayToolbar()
{
    HWND tray = FindWindowW(L"Shell_TrayWnd", 0);
    if (!tray)
        return 0;
    HWND notify = FindWindowExW(tray, 0, L"TrayNotifyWnd", 0);
    if (!notify)
        return 0;
    HWND pager = FindWindowExW(notify, 0, L"SysPager", 0);
    if (pager) {
        HWND toolbar = FindWindowExW(pager, 0, L"ToolbarWindow32", 0);
        return toolbar ? toolbar : notify;
    }
    return FindWindowExW(notify, 0, L"ToolbarWindow32", 0);
}

// The tooltip class is registered by the common controls library; the manifest
// selects version 6, and this makes sure its classes are registered before the
// first notice, whichever version was loaded.
static void RegisterTooltipClass()
{
    static bool registered = false;
    if (registered)
        return;
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
    registered = InitCommonControlsEx(&controls) != FALSE;
}

static void FillToolInfo(TOOLINFOW* info, HWND tip, const wchar_t* text)
{
    ZeroMemory(info, sizeof(*info));
    info->cbSize = TOOLINFO_SIZE;
    info->uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info->hwnd = FindTrayToolbar();
    info->uId = (UINT_PTR)tip;
    info->lpszText = (wchar_t*)text;
}

Balloon::Balloon() : tip(0) {}

Balloon::~Balloon()
{
    if (tip)
        DestroyWindow(tip);
    tip = 0;
}

void Balloon::Show(HWND owner, const wchar_t* text, UINT timeMs, UINT_PTR timerId)
{
    Hide(owner);
    // Setting a timer of the same number replaces it, so every notice gets its full time.
    SetTimer(owner, timerId, timeMs, 0);
    RegisterTooltipClass();
    tip = CreateWindowExW(0, TOOLTIPS_CLASSW, 0, TTS_ALWAYSTIP | TTS_NOPREFIX,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          0, 0, GetModuleHandleW(0), 0);
    if (!tip)
        return;
    // Topmost without activation: the notice never takes the focus.
    SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TOOLINFOW info;
    FillToolInfo(&info, tip, text);
    SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&info);
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&info);
    // Only an active tracking tooltip has taken the size of its text.
    POINT place = ComputePosition();
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(place.x, place.y));
}

void Balloon::Hide(HWND)
{
    if (!tip)
        return;
    TOOLINFOW info;
    FillToolInfo(&info, tip, 0);
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&info);
    // Destroying the window is what takes the notice off the screen.
    DestroyWindow(tip);
    tip = 0;
}

// Without a notification-area toolbar (Wine's taskbar has none of those
// classes) the notice goes to the bottom right corner of the work area, above
// a taskbar lying along the bottom edge, and always inside the screen.
static POINT CornerOfWorkArea(int width, int height)
{
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    RECT area = screen;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    HWND tray = FindWindowW(L"Shell_TrayWnd", 0);
    RECT bar;
    if (tray && IsWindowVisible(tray) && GetWindowRect(tray, &bar)
        && bar.right - bar.left > bar.bottom - bar.top
        && bar.top > (screen.top + screen.bottom) / 2 && bar.top < area.bottom)
        area.bottom = bar.top;
    if (area.right > screen.right)
        area.right = screen.right;
    if (area.bottom > screen.bottom)
        area.bottom = screen.bottom;

    POINT place;
    place.x = area.right - width - 1;
    place.y = area.bottom - height - 1;
    if (place.x < screen.left)
        place.x = screen.left;
    if (place.y < screen.top)
        place.y = screen.top;
    return place;
}

POINT Balloon::ComputePosition() const
{
    POINT place = {0, 0};
    RECT client = {0, 0, 0, 0};
    GetClientRect(tip, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;

    HWND toolbar = FindTrayToolbar();
    if (!toolbar)
        return CornerOfWorkArea(width, height);

    RECT bar = {0, 0, 0, 0};
    RECT desktop = {0, 0, 0, 0};
    GetWindowRect(toolbar, &bar);
    GetWindowRect(GetDesktopWindow(), &desktop);
    place.x = desktop.right - width - 1;
    place.y = bar.top - height - 1;
    if (place.y < 0)
        place.y = 0;
    RECT area = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    if (area.top > 0)
        place.y = bar.bottom + 1;
    if (area.left > 0)
        place.x = 0;
    return place;
}
