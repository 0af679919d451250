// Requests the extension module sends to the main window: the playlist's
// tracks, inserting files and folders, and saving. Every pointer a request
// carries is checked before use, since any program can send these messages.
#pragma once
#include <windows.h>
#include <stddef.h>

// Layout shared with the module: 16 bytes with 32-bit pointers.
struct TrackInfoRequest {
    int index;           // in: the track asked for, 0-based
    wchar_t* text;       // in: receives the path; null asks for the length only
    int textLength;      // in: capacity of text in units; out when text is null: length + 1
    DWORD isCurrent;     // out: 1 for the current track
};
static_assert(sizeof(void*) != 4 || sizeof(TrackInfoRequest) == 16, "TrackInfoRequest is 16 bytes");
static_assert(sizeof(void*) != 4 || offsetof(TrackInfoRequest, textLength) == 8, "textLength at offset 8");
static_assert(offsetof(TrackInfoRequest, isCurrent) == offsetof(TrackInfoRequest, textLength) + 4,
              "isCurrent follows textLength");

// The longest path a module may pass, terminator included.
int const HOST_PATH_UNITS = 32768;

// 1 and the record filled when it names an existing track; 0, the record
// untouched, for a bad index or a record (or text buffer) this process
// cannot read and write.
LRESULT OnGetTrack(TrackInfoRequest* request);
// 1 when the playlist grew. A null path counts as one that does not open; an
// unreadable one is answered 0 and changes nothing, as is every insert before
// start-up has loaded the list.
LRESULT OnInsertFile(int position, const wchar_t* path);
// The number of tracks added; 0 for a null or unreadable path, a bad position
// or before start-up has loaded the list.
LRESULT OnInsertFolder(int position, const wchar_t* folder);
// The accepted extensions joined by ";" into buffer, which holds capacity
// units; their length plus 1. 0, nothing written, for a request that is not
// the loaded module's on the handling thread, a buffer too small, or one this
// process cannot write.
LRESULT OnGetAllowExt(WPARAM capacity, wchar_t* buffer);
// Layout shared with the module, 8 bytes with 32-bit pointers.
struct TrackPathsRequest {
    wchar_t* text;   // receives paths one after another, each with its terminator
    int textUnits;   // capacity of text in units; all of it must be writable
};
static_assert(sizeof(void*) != 4 || sizeof(TrackPathsRequest) == 8, "TrackPathsRequest is 8 bytes");

// The number of tracks from first on whose whole paths fit into the request's
// buffer, written there; 0 for a bad index, a record or buffer this process
// cannot read and write, a sender other than the module's own thread, or a
// buffer too short for the first path.
LRESULT OnGetPaths(int first, TrackPathsRequest* request);
// 1 when the playlist file was written; 0 when it could not be, or before
// start-up has loaded the list (nothing is written then).
LRESULT OnSavePlaylist();
