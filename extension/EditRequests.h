// The requests that edit the list: a new order (which removes, moves, sorts and clears), and put back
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

// A new order of the old indices, each at most once; the tracks it leaves out
// are removed, and with none (count 0, order null) the list is emptied. The
// number of tracks the list held, all of which it acted on.
LRESULT OnSetOrder(WPARAM count, const int* order);
LRESULT OnRestoreTracks(WPARAM count, const TrackRestoreRequest* request);
// The lines of the playlist file kept without being loaded (files that were
// missing at start), forgotten for "remove missing files": their number.
LRESULT OnDropUnloaded(WPARAM confirm, LPARAM lParam);
// The tracks the newest edit that removed any took out (count of them from a
// list of listCount), put back as they were, for an undo: count, else 0. With
// both 0, lets go of every removed track kept for that: their number.
LRESULT OnRestoreRemoved(WPARAM count, LPARAM listCount);
