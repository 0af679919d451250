// Placeholder until this part is written.
#include "playlist/Playlist.h"
int nextTrackId = 0;
bool OpensAsFile(const wchar_t*) { return false; }
Playlist::Playlist() : autoSave(true), modified(false), current(-1), menuTracks(20) {}
Playlist::~Playlist() {}
void Playlist::Clear() { modified = true; current = -1; }
void Playlist::InsertFile(const wchar_t*, int) {}
bool Playlist::IsAllowed(const wchar_t*) const { return false; }
int Playlist::IndexOfId(int) const { return -1; }
Track* Playlist::TrackAt(int index) const { return tracks.At(index); }
