// The notification-area icon and the "TaskbarCreated" registration.
#include "shell/TrayIcon.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "res/resource.h"

UINT taskbarCreatedMessage = 0;

TrayIcon::TrayIcon() : iconId(1)
{
    taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
}

void TrayIcon::Fill(NOTIFYICONDATAW* data, HWND window, UINT flags, const wchar_t* tip) const
{
    ZeroMemory(data, sizeof(*data));
    data->cbSize = NOTIFYICONDATA_SIZE;
    data->hWnd = window;
    data->uID = (UINT)iconId;
    data->uFlags = flags;
    // A cut never leaves half of a surrogate pair at the end.
    if (tip) {
        lstrcpynW(data->szTip, tip, TRAY_TIP_UNITS);
        if (IS_HIGH_SURROGATE(data->szTip[TRAY_TIP_UNITS - 2]))
            data->szTip[TRAY_TIP_UNITS - 2] = 0;
    }
}

HICON TrayIcon::LoadForDpi(UINT dpi) const
{
    // Windows 10 (1607) gives the size for any DPI; before it the process is
    // aware of the system DPI only, whose size GetSystemMetrics gives.
    typedef UINT(WINAPI * DpiForWindow)(HWND);
    typedef int(WINAPI * MetricsForDpi)(int, UINT);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    DpiForWindow dpiForWindow = (DpiForWindow)GetProcAddress(user, "GetDpiForWindow");
    MetricsForDpi metricsForDpi = (MetricsForDpi)GetProcAddress(user, "GetSystemMetricsForDpi");
    if (!dpi && dpiForWindow)
        dpi = dpiForWindow(FindWindowW(L"Shell_TrayWnd", 0));
    int size = dpi && metricsForDpi ? metricsForDpi(SM_CXSMICON, dpi) : GetSystemMetrics(SM_CXSMICON);

    // The file's image nearest that size, scaled only when it has none of it.
    wchar_t* path = ProfilePath(L"main.ico");
    HICON icon = path ? (HICON)LoadImageW(0, path, IMAGE_ICON, size, size, LR_LOADFROMFILE) : 0;
    FreeString(path);
    if (icon)
        return icon;
    // LoadIconWithScaleDown (common controls 6) shrinks a larger image rather
    // than blowing up a smaller one.
    typedef HRESULT(WINAPI * ScaleDown)(HINSTANCE, PCWSTR, int, int, HICON*);
    ScaleDown scaleDown = (ScaleDown)GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown");
    if (!scaleDown || scaleDown(GetModuleHandleW(0), IDI_MAINICON, size, size, &icon) != S_OK)
        icon = (HICON)LoadImageW(GetModuleHandleW(0), IDI_MAINICON, IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    return icon;
}


BOOL TrayIcon::Add(HWND window)
{
    HICON icon = LoadForDpi(0);

    NOTIFYICONDATAW data;
    Fill(&data, window, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"Kiv");
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = icon;
    BOOL added = Shell_NotifyIconW(NIM_ADD, &data);
    // Already there (a DPI or display change): only the image is new.
    if (!added) {
        data.uFlags = NIF_ICON;
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    // Version 4 lets a keyboard reach the icon: the shell then sends
    // NIN_KEYSELECT for Enter and WM_CONTEXTMENU for Shift+F10 and the menu
    // key, and the callback carries the event in lParam's low word, the icon
    // id in its high word and the icon's anchor point in wParam. A shell that
    // refuses keeps sending the bare mouse messages; both forms are handled.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    // The notification area keeps its own copy of the image.
    if (icon)
        DestroyIcon(icon);
    return added;
}

void TrayIcon::SetTip(HWND window, const wchar_t* text)
{
    NOTIFYICONDATAW data;
    Fill(&data, window, NIF_TIP, text);
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::Remove(HWND window)
{
    NOTIFYICONDATAW data;
    Fill(&data, window, 0, 0);
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
}
