// Placeholder until this part is written.
#include "playback/Navigation.h"
void PlayNext() {}
void PlayPrevious() {}
void TrackEndRule() {}
void SetCurrentAndPlay(int) {}
