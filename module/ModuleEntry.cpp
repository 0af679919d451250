// Entry points of kiv.dll: DllMain keeps the module's handle, DllWndProc turns
// the player's calls into the playlist window's operations.
#include <windows.h>
#include "module/ModuleMessages.h"
#include "module/PlaylistWindow.h"

static HINSTANCE moduleInstance;
static PlaylistWindow playlistWindow;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" LRESULT CALLBACK DllWndProc(HWND host, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case PLUGIN_ATTACH: return playlistWindow.Attach(moduleInstance, host) ? 1 : 0;
    case PLUGIN_DETACH: playlistWindow.Detach(); return 0;
    case PLUGIN_SHOW: playlistWindow.Show(); return 0;
    case PLUGIN_TRACKSTARTED: playlistWindow.OnTrackStarted(static_cast<int>(wParam)); return 0;
    case PLUGIN_TRACKSCHANGED: playlistWindow.OnTracksChanged(); return 0;
    }
    return 0;
}
