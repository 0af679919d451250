// One playlist entry: a path owned by the playlist and an id that is never reused.
#pragma once
#include <windows.h>

struct Track {
    wchar_t* path;  // exactly as given when the track was added; owned
    int id;         // drawn from nextTrackId
    // Lines of the playlist file that followed this track there and were not
    // loaded (a file on a drive that is offline, an extension not accepted):
    // each zero-terminated, the list ended by an empty string; owned, null
    // when there are none. They are written back after the track, so they
    // move and go with it.
    wchar_t* kept;
};

// The number of lines in a list of kept lines (0 for null).
int KeptLineCount(const wchar_t* kept);

// Process-wide id counter; the first track of a run gets 1.
extern int nextTrackId;

// New heap track holding path (taken over, not copied) and the next id; null
// when the heap is exhausted, in which case path stays the caller's.
Track* NewTrackOwning(wchar_t* path);
// New heap track holding a copy of path and the next id; null when out of memory.
Track* NewTrack(const wchar_t* path);
// Frees the track's path, its kept lines and the track record.
void FreeTrack(Track* track);
