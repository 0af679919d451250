// The system's pickers for files (several at once) and for a folder.
#pragma once
#include <windows.h>

// Full paths of the files the user picked, each zero-terminated, the list ended
// by an empty string; a heap block the caller frees. Null when cancelled.
wchar_t* PickFilesAlloc(HWND owner);

// The folder the user picked; a heap block the caller frees. Null when cancelled.
wchar_t* PickFolderAlloc(HWND owner);

// Turns the open dialog's multi-select answer ("folder\0name\0name\0\0", or one
// full path) into the list of full paths described above; a heap block the caller frees.
wchar_t* JoinPickedFilesAlloc(const wchar_t* answer);
