// One player per profile folder: a second kiv.exe of the same profile hands
// its command line to the first and ends.
#pragma once
#include <windows.h>

int const INSTANCE_NAME_UNITS = 21;  // "Kiv-" and 16 hex digits, terminator included

// The name of this profile's player: its main window's title, and its mutex's
// name after "Local\".
void InstanceName(wchar_t* name);
// Takes this profile's mutex and answers -1: this process is the player. When
// another process holds it, hands the request (BuildOpenRequest) to that
// one's main window and answers the exit code: 0 once it was taken, 1 when
// the other player never took it.
int HandToRunningPlayer(const wchar_t* request, DWORD units);
