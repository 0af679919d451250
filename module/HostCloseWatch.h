// Tells the module that the player is closing. The player ends its process without a
// detach call, so a hidden window owned by the player's main window stands in: the system
// destroys owned windows before their owner, and a session that ends sends WM_ENDSESSION
// to every top-level window.
#pragma once
#include <windows.h>

typedef void (*HostClosing)(void* context);

class HostCloseWatch {
public:
    bool Create(HINSTANCE instance, HWND host, HostClosing closing, void* context);
    void Destroy();  // our own ending: no call

private:
    HINSTANCE instance;
    HWND window;
    ATOM windowClass;
    HostClosing closing;
    void* context;
    bool called;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Closing();
};
