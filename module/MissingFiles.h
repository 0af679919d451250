// The check behind "remove missing files": a thread of its own asks the file
// system whether each path still names a file, without opening any, so a drive
// or share that does not answer holds up only the check, never the window.
#pragma once
#include <windows.h>

// Posted to the window: wParam the paths checked so far.
UINT const WM_MISSINGPROGRESS = WM_APP + 2;
// Posted to the window once the thread is done (or was cancelled).
UINT const WM_MISSINGDONE = WM_APP + 3;

class MissingCheck {
public:
    // Starts checking copies of the count paths; false, nothing running,
    // when memory or the thread could not be had.
    bool Start(HWND window, const wchar_t* const* paths, int count, int serial);
    void Cancel() { InterlockedExchange(&cancelled, 1); }
    // Waits for the thread and frees the copies; the result stays.
    void Finish();
    bool Running() const { return thread != nullptr; }
    bool WasCancelled() const { return cancelled != 0; }

    int count;
    int serial;             // the window's edit count when the check began
    unsigned char* missing; // one byte per path, 1 for a path that names no file; freed by Finish's caller via Release
    void Release();         // frees the result

private:
    HANDLE thread;
    HWND window;
    wchar_t** paths;
    volatile LONG cancelled;
    static DWORD WINAPI Run(void* self);
};
