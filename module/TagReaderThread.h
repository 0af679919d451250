// The module's own thread that reads the tracks' tags through the audio library's
// BASS_KivGetTrackInfo into the TrackInfoCache, the rows on screen first, and posts
// WM_TAGSREAD to the window as it goes. The window never waits for a file. It first loads
// the tags cache file, so a track whose file has the size and write time kept there is
// not opened at all.
#pragma once
#include <windows.h>

class TrackInfoCache;

UINT const WM_TAGSREAD = WM_APP + 8;  // posted by the reader: new tags in the cache
// The window shows new tags by a timer after the news, so the news comes at most that often.
UINT_PTR const TIMER_TAGS = 0x7A6;
UINT const TAGS_SHOW_MS = 200;
// How long Stop waits for a read in progress (a file on a share that does not answer may
// never come back); after that the thread is left to end on its own.
DWORD const READER_STOP_WAIT_MS = 2000;

typedef DWORD (WINAPI *GetTrackInfoCall)(const wchar_t* path, DWORD codePage, void* record, DWORD recordSize);

struct ReaderShared;

class TagReaderThread {
public:
    // Starts the thread (once); the reading begins when the library's export is known.
    // cacheFile (copied; null for none) is the tags cache file the thread loads first.
    bool Start(TrackInfoCache* cache, HWND window, const wchar_t* cacheFile = nullptr);
    // Tells the thread to stop and waits for it a bounded time. A thread still inside a
    // read then is cut off from the cache and the window: when its read returns it drops
    // what it read and ends, and until then it holds its own references to kiv.dll and to
    // the audio library, so neither goes away under it.
    void Stop();
    // Looks the export up in the library the host has loaded (HOST_GETAUDIOMODULE), on the
    // window's thread; a library without it, or none yet, leaves the names alone.
    void LookUp(HWND host);
    bool CanRead() const;
    void Wake();  // new tracks to read, or other rows on screen

private:
    ReaderShared* shared;  // what the thread uses; it holds a reference of its own
    HANDLE thread;

    static DWORD WINAPI Run(void* shared);
};
