// The order names are sorted in, as Explorer shows them: letters without regard
// to case, and runs of digits by their value, so "2" comes before "10".
#pragma once
#include <windows.h>

// Negative, 0 or positive as a (length units) sorts before, with or after b.
int CompareNatural(const wchar_t* a, int aLength, const wchar_t* b, int bLength);
