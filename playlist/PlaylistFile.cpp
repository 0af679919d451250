// Placeholder until this part is written.
#include "playlist/PlaylistFile.h"
#include "playlist/Playlist.h"
void Playlist::LoadFile(const wchar_t*) {}
bool Playlist::SaveFile(const wchar_t*) { return false; }
void LoadStartupPlaylist() {}
void AutoSavePlaylist() {}
