// The requests that edit the list: remove, reorder (which moves and sorts), clear, and put back
// tracks an undo restores. Each answers the number of tracks it acted on, or
// 0, changing nothing, for anything it cannot take whole.
#pragma once
#include <windows.h>
#include <stddef.h>

// Layout shared with the module, 12 bytes with 32-bit pointers.
struct TrackRestoreRequest {
    const int* positions;   // strictly ascending indices in the list as it will be
    const wchar_t* paths;   // as many zero-terminated paths, one after another
    int pathUnits;          // units in paths, every terminator included
};
static_assert(sizeof(void*) != 4 || sizeof(TrackRestoreRequest) == 12, "TrackRestoreRequest is 12 bytes");

LRESULT OnRemoveTracks(WPARAM count, const int* indices);
LRESULT OnReorderTracks(WPARAM count, const int* order);
LRESULT OnClearTracks(WPARAM confirm, LPARAM lParam);
LRESULT OnRestoreTracks(WPARAM count, const TrackRestoreRequest* request);
// The lines of the playlist file kept without being loaded (files that were
// missing at start), forgotten for "remove missing files": their number.
LRESULT OnDropUnloaded(WPARAM confirm, LPARAM lParam);
