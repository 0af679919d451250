// Edits of the playlist as the whole player sees them: the tracks change
// order or leave, and the shuffle queue, the history and the player follow.
#pragma once

struct Track;

// Applies a new order of the old indices (see Playlist::Reorder); tracks left
// out are removed, and kept, with their kept lines (and those at the head
// when the list is emptied) and their places in the queue and the history,
// for RestoreParked: the last 64 such edits, up to 262,144 tracks. Returns the number of tracks removed, or -1 when the order
// was refused and nothing changed.
int ApplyTrackOrder(const int* order, int n);
// Puts n tracks in at strictly ascending positions of the list as it will be
// (each below Count() + n); they are the playlist's once this succeeds. The
// current track, the queue and a waiting notice follow their tracks; sets
// modified. False, nothing changed, when refused; the tracks then stay the
// caller's.
bool ApplyTrackInsert(Track** added, const int* positions, int n);
// Puts back the tracks of the newest parked edit, which must have taken n
// tracks out of a list of listCount: the same tracks (ids), in the places they
// had, with their kept lines and their queue and history entries. n, or 0
// when that is not the newest parked edit or the list is not as it left it.
// With n and listCount 0 it lets go of every parked edit instead and answers
// the number of tracks they held.
#include <windows.h>
int RestoreParked(WPARAM n, LPARAM listCount);
