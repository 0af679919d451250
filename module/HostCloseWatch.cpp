// The hidden window owned by the player's main window: its destruction, when we did not
// ask for it, or the end of the session is the player's close.
#include "module/HostCloseWatch.h"

static wchar_t const WATCH_CLASS[] = L"KivHostCloseWatch";

bool HostCloseWatch::Create(HINSTANCE module, HWND host, HostClosing call, void* with) {
    if (window) return true;
    instance = module;
    closing = call;
    context = with;
    called = false;
    WNDCLASSEXW type;
    memset(&type, 0, sizeof(type));
    type.cbSize = sizeof(type);
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.lpszClassName = WATCH_CLASS;
    windowClass = RegisterClassExW(&type);
    if (!windowClass) return false;
    // Never shown, never activated; owned, not a child, so it is a top-level window.
    window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WATCH_CLASS, L"", WS_POPUP, 0, 0, 0, 0, host,
                             nullptr, instance, this);
    if (!window) {
        UnregisterClassW(WATCH_CLASS, instance);
        windowClass = 0;
        return false;
    }
    return true;
}

void HostCloseWatch::Destroy() {
    called = true;
    if (window) DestroyWindow(window);
    window = nullptr;
    if (windowClass) UnregisterClassW(WATCH_CLASS, instance);
    windowClass = 0;
}

void HostCloseWatch::Closing() {
    if (called) return;
    called = true;
    if (closing) closing(context);
}

LRESULT CALLBACK HostCloseWatch::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        CREATESTRUCTW* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    HostCloseWatch* self = reinterpret_cast<HostCloseWatch*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        if (message == WM_ENDSESSION && wParam) self->Closing();
        if (message == WM_DESTROY) {
            self->Closing();
            self->window = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
