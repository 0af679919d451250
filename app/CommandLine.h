// The files and folders named on kiv.exe's command line, packed as an open
// request: the block a second start hands to the player of its profile, and
// the one the first applies itself once its start-up is over.
#pragma once
#include <windows.h>

// The longest path Windows knows, terminator included; and the most units a
// request may hold (far above what a command line of 32,767 units gives
// when every argument is made a full path).
int const OPEN_PATH_UNITS = 32768;
DWORD const OPEN_REQUEST_UNITS = 1 << 18;
// dwData of the WM_COPYDATA that carries a request: "Kiv" and version 1.
ULONG_PTR const OPEN_REQUEST_MAGIC = 0x4B697601;

// New block of zero-terminated strings, one after another: this profile
// folder's full path, then each argument as a full path. *units receives its
// length, the last terminator included. Null when out of memory.
wchar_t* BuildOpenRequest(DWORD* units);
// The number of paths in a request of units units (0: only the profile), or
// -1 when it is malformed or names another profile folder.
int CheckOpenRequest(const wchar_t* request, DWORD units);
// Adds the request's files and folders at the end of the list, in order, and
// plays the first track added. The request must have passed CheckOpenRequest.
void OpenRequestedPaths(const wchar_t* request, DWORD units);
// WM_COPYDATA: 1 when the request was taken, 0 when refused (malformed, or
// start-up is not over yet and the sender should try again).
LRESULT OnCopyData(const COPYDATASTRUCT* copy);
