// The child side of the kill test: saves two large playlists in turn, for ever.
#pragma once
#include <string>

// The exact file content of list 0 or 1 as the save writes it.
std::string SaveLoopContent(int which);
// Runs in the child: signals the event once saving has begun, never returns.
int RunSaveLoop(const wchar_t* path, const wchar_t* eventHandle);
// Runs in the child: inserts path into a fresh playlist; exits with its id.
int RunFirstTrackId(const wchar_t* path);
