// Holds the optional extension module "kiv.dll" and calls its DllWndProc.
#pragma once
#include "app/Object.h"

class PluginHost : public Object {
public:
    PluginHost();
    ~PluginHost();  // Unload

    HMODULE module;
    HWND hostWindow;

    int Load(HWND window);
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    void Unload();
};

LRESULT ShowModuleWindow();
