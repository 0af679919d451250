// Holds the optional extension module "kiv.dll" and calls its DllWndProc.
// Nothing unloads it while the program runs; at exit it gets no detach.
#pragma once
#include "app/Object.h"

class PluginHost : public Object {
public:
    PluginHost();
    ~PluginHost();  // Unload

    HMODULE module;   // null when no module is attached
    HWND hostWindow;  // the first argument of every call into the module

    // 1 when this call loaded a module that accepted the attach; 0 otherwise,
    // also when one was already loaded.
    int Load(HWND window);
    // The result of DllWndProc, or 0 without a module or its export.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    // Detach, then free the module.
    void Unload();
};

// The show-window command: InitType 1 readies the audio library, the module is
// loaded if needed, then asked to show its window. Always 0.
LRESULT ShowModuleWindow();
