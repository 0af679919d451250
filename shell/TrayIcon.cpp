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
    // The first version of the structure has a tip of 64 units, terminator included.
    // A cut never leaves half of a surrogate pair at the end.
    if (tip) {
        lstrcpynW(data->szTip, tip, 64);
        if (IS_HIGH_SURROGATE(data->szTip[62]))
            data->szTip[62] = 0;
    }
}

BOOL TrayIcon::Add(HWND window)
{
    wchar_t* path = ProfilePath(L"main.ico");
    HICON icon = path ? (HICON)LoadImageW(0, path, IMAGE_ICON, 16, 16, LR_LOADFROMFILE) : 0;
    FreeString(path);
    if (!icon)
        icon = (HICON)LoadImageW(GetModuleHandleW(0), IDI_MAINICON, IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR);

    NOTIFYICONDATAW data;
    Fill(&data, window, NIF_MESSAGE | NIF_ICON | NIF_TIP, L"Kiv");
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = icon;
    BOOL added = Shell_NotifyIconW(NIM_ADD, &data);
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
