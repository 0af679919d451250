// Which track becomes current on Next, Previous and the end of a track, by play mode.
#pragma once

void PlayNext();
void PlayPrevious();
void TrackEndRule();      // continues OnTrackEnd after the stream was freed
void SetCurrentAndPlay(int chosen);
