// Placeholder until this part is written.
#include "playlist/Playlist.h"
int Playlist::InsertFolder(int, const wchar_t*) { return 0; }
void Playlist::ListFolder(const wchar_t*) {}
