// Path and text helpers on zero-terminated UTF-16 strings. Paths are split at
// the backslash only. Builders return a new process-heap block the caller frees
// with HeapFree; cutters change their string in place and return it.
#pragma once
#include <windows.h>

// New string: the executable's folder with its final backslash, then name.
wchar_t* ModulePath(const wchar_t* name);
// New string: the executable's folder, folder, a backslash, then name.
wchar_t* ProfilePath(const wchar_t* name, const wchar_t* folder = L"profile");
// New string: a copy of text.
wchar_t* DuplicateString(const wchar_t* text);
// Allocates a zero-filled string of count units (terminator included).
wchar_t* AllocString(int count);
void FreeString(void* text);

bool IsDirectory(const wchar_t* path);
// New string: the path of the file or folder open as handle, every symbolic
// link, junction and mount point on the way resolved; null when the system
// cannot tell.
wchar_t* FinalPathOfHandle(HANDLE handle);
wchar_t* StripTrailingBackslash(wchar_t* text);
wchar_t* ExtensionPart(wchar_t* text);
wchar_t* FileNamePart(wchar_t* text);
wchar_t* DirectoryPart(wchar_t* text);
int ParseDecimal(const wchar_t* text);
