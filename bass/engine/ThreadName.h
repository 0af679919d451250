// Thread names for debuggers and profilers.
#pragma once
#include <windows.h>

// Names a thread of the library for debuggers and profilers, where the system can.
void NameThread(HANDLE thread, const WCHAR *name);
