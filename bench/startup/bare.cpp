// The baseline of the start-up benchmark: the least a tray program does. It
// registers a window class, creates a hidden top-level window, adds one tray
// icon and runs the message loop, built like kiv.exe (no C runtime start-up).
#include <windows.h>
#include <shellapi.h>

namespace {

UINT const WM_BARENOTIFY = 0x8001;
UINT const BARE_ICON = 1;

void FillIcon(NOTIFYICONDATAW* data, HWND window)
{
    ZeroMemory(data, sizeof(*data));
    data->cbSize = 152;
    data->hWnd = window;
    data->uID = 1;
}

LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NOTIFYICONDATAW data;
    switch (message) {
    case WM_CREATE:
        FillIcon(&data, window);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_BARENOTIFY;
        data.hIcon = (HICON)LoadImageW(GetModuleHandleW(0), MAKEINTRESOURCEW(BARE_ICON), IMAGE_ICON,
                                       32, 32, LR_DEFAULTCOLOR);
        lstrcpynW(data.szTip, L"Bare", 64);
        Shell_NotifyIconW(NIM_ADD, &data);
        if (data.hIcon)
            DestroyIcon(data.hIcon);
        return 0;
    case WM_DESTROY:
        FillIcon(&data, window);
        Shell_NotifyIconW(NIM_DELETE, &data);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

extern "C" void WINAPI BareEntry()
{
    HINSTANCE instance = GetModuleHandleW(0);
    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BareWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(BARE_ICON));
    windowClass.lpszClassName = L"KivBare";
    RegisterClassExW(&windowClass);
    if (!CreateWindowExW(0, L"KivBare", 0, 0, 0, 0, 0, 0, 0, 0, instance, 0))
        ExitProcess(1);
    MSG message;
    while (GetMessageW(&message, 0, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    ExitProcess((UINT)message.wParam);
}
