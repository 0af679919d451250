// The application object: one per process, holding every component by value.
#pragma once
#include "app/GrowArray.h"
#include "playback/BassLibrary.h"
#include "shell/TrackMenu.h"
#include "playlist/Playlist.h"
#include "playback/ShuffleQueue.h"
#include "playback/Player.h"
#include "shell/Balloon.h"
#include "extension/PluginHost.h"

class App : public Object {
public:
    App();
    ~App();  // never run by the program; releases the members

    HWND window;
    BassLibrary bass;
    IntArray history;
    TrackMenu trackMenu;
    Playlist playlist;
    ShuffleQueue shuffle;
    Player player;
    Balloon balloon;
    PluginHost plugin;

    int Run();
    // Registers the class "Kiv" and creates the hidden main window.
    HWND CreateMainWindow();

    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnEndSession(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayNotify(HWND window, WPARAM wParam, LPARAM lParam);
    void OnTrackCommand(int index);
};

extern App* theApp;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Allocates and constructs the App on the process heap; null when out of memory.
App* CreateApp();
