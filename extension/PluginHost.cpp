// Loads the optional extension module "kiv.dll" from the executable's folder on
// the show-window command and calls its one export, DllWndProc.
#include "extension/PluginHost.h"
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "extension/RequestSender.h"

typedef LRESULT (CALLBACK *ModuleProc)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Looked up at every call and never kept: the address is only good while the
// module is loaded, and one lookup per event costs nothing.
static ModuleProc FindModuleProc(HMODULE module)
{
    return module ? (ModuleProc)(void*)GetProcAddress(module, "DllWndProc") : 0;
}

PluginHost::PluginHost() : module(0), hostWindow(0)
{
}

PluginHost::~PluginHost()
{
    Unload();
    StopWatchingRequestSenders();
}

int PluginHost::Load(HWND window)
{
    if (module)
        return 0;
    wchar_t* path = ModulePath(L"kiv.dll");
    module = path ? LoadLibraryW(path) : 0;
    FreeString(path);
    if (!module)
        return 0;
    // Set before the attach call, so that requests the module sends from
    // inside it already find the host window and the module's own image, and
    // are told apart from foreign ones.
    hostWindow = window;
    WatchRequestSenders(window);
    ModuleProc proc = FindModuleProc(module);
    if (proc && proc(hostWindow, PLUGIN_ATTACH, 0, 0) != 0)
        return 1;
    // A refused attach gets no detach; the next show-window command tries afresh.
    HMODULE refused = module;
    module = 0;
    FreeLibrary(refused);
    return 0;
}

LRESULT PluginHost::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    ModuleProc proc = FindModuleProc(module);
    return proc ? proc(hostWindow, message, wParam, lParam) : 0;
}

void PluginHost::Unload()
{
    if (!module)
        return;
    ModuleProc proc = FindModuleProc(module);
    if (proc)
        proc(hostWindow, PLUGIN_DETACH, 0, 0);
    FreeLibrary(module);
    module = 0;
    hostWindow = 0;
}

LRESULT ShowModuleWindow()
{
    // With InitType 1 the audio library is ready before the module attaches,
    // so its first HOST_GETAUDIOMODULE already gets the handle.
    if (theApp->player.initType == 1)
        theApp->bass.Ensure();
    theApp->plugin.Load(theApp->window);
    theApp->plugin.Send(PLUGIN_SHOW, 0, 0);
    return 0;
}
