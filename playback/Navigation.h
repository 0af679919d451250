// Which track becomes current on Next, Previous and the end of a track, by play mode.
// A track whose file does not open is skipped by the same rule, for one round of the list.
#pragma once

void PlayNext();
void PlayPrevious();
// Continues OnTrackEnd after the stream was freed; gone: the track that ended
// had been removed from the list.
void TrackEndRule(bool gone);
bool SetCurrentAndPlay(int chosen);  // false when the chosen track's file did not open
