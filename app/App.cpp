// The application object, the window class "Kiv" with its hidden main window,
// and the message loop.
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/PathText.h"
#include "app/SingleInstance.h"
#include "playback/ShuffleRandom.h"
#include "res/resource.h"

App* theApp = 0;

App* CreateApp()
{
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(App));
    if (!block)
        return 0;
    return new (block) App();
}

// Tracks were put into the playlist (which moved its current index itself):
// the other track indices move with the tracks they name. History keeps ids.
static void FollowPlaylistInsert(int position, int count)
{
    if (!theApp)
        return;
    theApp->shuffle.FollowInsert(position, count);
    int& pending = theApp->player.pendingIndex;
    if (pending >= position)
        pending += count;
}

App::App() : window(0), started(false), runningDeferred(false), openRequest(0), openRequestUnits(0)
{
    ShuffleRandom::Seed();
    playlist.inserted = FollowPlaylistInsert;
}

App::~App()
{
    if (window)
        DestroyWindow(window);
}

HWND App::CreateMainWindow()
{
    HINSTANCE instance = GetModuleHandleW(0);
    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = (HICON)LoadImageW(instance, IDI_MAINICON, IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR);
    windowClass.hIconSm = (HICON)LoadImageW(instance, IDI_MAINICON, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    windowClass.hCursor = LoadCursorW(0, (LPCWSTR)IDC_ARROW);
    windowClass.lpszClassName = L"Kiv";
    RegisterClassExW(&windowClass);

    // A top-level window rather than a message-only one, so that it receives
    // the shell's "TaskbarCreated" broadcast and WM_ENDSESSION. It is never
    // shown; its title names the profile, for a second start to find it.
    wchar_t title[INSTANCE_NAME_UNITS];
    InstanceName(title);
    HWND created = CreateWindowExW(0, L"Kiv", title, 0, 0, 0, 0, 0, 0, 0, instance, this);
    // Before the loop takes anything else. A close among them destroys the
    // window and posts the quit message, which then ends the loop.
    if (created)
        RunDeferred();
    return created;
}

int App::Run()
{
    // Without the main window nothing could ever end the loop.
    if (!CreateMainWindow())
        return 1;
    // Files given on the command line join the list once it is loaded.
    if (IsWindow(window) && CheckOpenRequest(openRequest, openRequestUnits) > 0)
        OpenRequestedPaths(openRequest, openRequestUnits);
    FreeString(openRequest);
    openRequest = 0;
    MSG message;
    ZeroMemory(&message, sizeof(message));
    // GetMessageW answers -1 on a bad call; looping on that would spin for ever.
    while (GetMessageW(&message, 0, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return (int)message.wParam;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = theApp
        ? theApp->Dispatch(window, message, wParam, lParam)
        : DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return result;
}
