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
#include "app/MediaKeys.h"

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
    MediaKeys mediaKeys;
    // The tracks the last edits removed, kept for the window's undo (TrackEdits);
    // null, from the zero-filled block, for none.
    struct ParkedEdit* parked;

    // False until the start-up sequence has run. Until then the stored
    // playlist and position are not loaded, so nothing may be written.
    bool started;
    // Commands and closes sent while start-up still ran (the tray icon's
    // request lets other programs' messages in), three words each: message,
    // wParam, lParam. They run in order as soon as start-up is over.
    IntArray deferred;
    bool runningDeferred;
    // This process's own command line (BuildOpenRequest), applied once
    // start-up is over; null when there was none to read.
    wchar_t* openRequest;
    DWORD openRequestUnits;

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
    LRESULT RunClose(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT RunCommand(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnHotKey(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnAppCommand(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnShellHook(HWND window, WPARAM wParam, LPARAM lParam);
    void OnTrackCommand(int index);
    // True when the message was kept for later: start-up is not over, or
    // earlier ones still wait.
    bool DeferUntilStarted(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the kept messages in the order they came; stops if one of them
    // closed the window.
    void RunDeferred();
};

extern App* theApp;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Allocates and constructs the App on the process heap; null when out of memory.
App* CreateApp();
