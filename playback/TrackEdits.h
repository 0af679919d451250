// Edits of the playlist as the whole player sees them: the tracks change
// order or leave, and the shuffle queue, the history and the player follow.
#pragma once

struct Track;

// Applies a new order of the old indices (see Playlist::Reorder); tracks left
// out are removed. Returns the number of tracks removed, or -1 when the order
// was refused and nothing changed.
int ApplyTrackOrder(const int* order, int n);
// Puts n tracks in at strictly ascending positions of the list as it will be
// (each below Count() + n); they are the playlist's once this succeeds. The
// current track, the queue and a waiting notice follow their tracks; sets
// modified. False, nothing changed, when refused; the tracks then stay the
// caller's.
bool ApplyTrackInsert(Track** added, const int* positions, int n);
