// Requests the extension module sends to the main window.
#pragma once
#include <windows.h>

// Layout shared with the module: 16 bytes with 32-bit pointers.
struct TrackInfoRequest {
    int index;
    wchar_t* text;
    int textLength;
    DWORD isCurrent;
};

LRESULT OnGetTrack(TrackInfoRequest* request);
LRESULT OnInsertFile(int position, const wchar_t* path);
LRESULT OnInsertFolder(int position, const wchar_t* folder);
LRESULT OnSavePlaylist();
