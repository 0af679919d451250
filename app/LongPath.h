// The form of a path that Windows opens whatever its length. Shared by the
// player and the audio library: each is handed paths of any length.
#pragma once
#include <windows.h>

// Null when the path opens as given: its full form is shorter than MAX_PATH,
// it is already in the "\\?\" or "\\.\" form, or it is neither a drive nor a
// UNC path. Else a process-heap block the caller frees with HeapFree: the full
// path (GetFullPathNameW resolves relative parts, "." and "..", which the
// "\\?\" form would take literally) behind "\\?\", or a UNC path's server and
// share behind "\\?\UNC\".
wchar_t* LongPathForm(const wchar_t* path);
