// The system's pickers for files (several at once) and for a folder.
#pragma once
#include <windows.h>

// Full paths of the files the user picked, each zero-terminated, the list ended
// by an empty string; a heap block the caller frees. Null when cancelled. The
// dialog offers the files of the extensions given (".mp3;.ogg"), or a fixed
// list when extensions is null.
wchar_t* PickFilesAlloc(HWND owner, const wchar_t* extensions);

// The open dialog's filter for the extensions given as ".mp3;.ogg": the
// audio files of those extensions, then all files; a heap block the caller
// frees, null when out of memory.
wchar_t* BuildFileFilterAlloc(const wchar_t* extensions);

// The folder the user picked; a heap block the caller frees. Null when cancelled.
wchar_t* PickFolderAlloc(HWND owner);

// Turns the open dialog's multi-select answer ("folder\0name\0name\0\0", or one
// full path) into the list of full paths described above; a heap block the caller frees.
wchar_t* JoinPickedFilesAlloc(const wchar_t* answer);
