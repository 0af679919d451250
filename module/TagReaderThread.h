// The module's own thread that reads the tracks' tags through the audio library's
// BASS_KivGetTrackInfo into the TrackInfoCache, the rows on screen first, and posts
// WM_TAGSREAD to the window as it goes. The window never waits for a file.
#pragma once
#include <windows.h>

class TrackInfoCache;

UINT const WM_TAGSREAD = WM_APP + 8;  // posted by the reader: new tags in the cache
// The window shows new tags by a timer after the news, so the news comes at most that often.
UINT_PTR const TIMER_TAGS = 0x7A6;
UINT const TAGS_SHOW_MS = 200;

typedef DWORD (WINAPI *GetTrackInfoCall)(const wchar_t* path, DWORD codePage, void* record, DWORD recordSize);

class TagReaderThread {
public:
    // Starts the thread (once); the reading begins when the library's export is known.
    bool Start(TrackInfoCache* cache, HWND window);
    void Stop();
    // Looks the export up in the library the host has loaded (HOST_GETAUDIOMODULE), on the
    // window's thread; a library without it, or none yet, leaves the names alone.
    void LookUp(HWND host);
    bool CanRead() const { return call != nullptr; }
    void Wake();  // new tracks to read, or other rows on screen

private:
    TrackInfoCache* cache;
    HWND window;
    HANDLE thread;
    HANDLE wake;
    GetTrackInfoCall volatile call;
    LONG volatile quit;

    static DWORD WINAPI Run(void* self);
    void Loop();
};
