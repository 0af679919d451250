// Text that a tag declares as Latin-1 but that a Japanese tagger wrote in Shift-JIS (code
// page 932). The check is ours, so it is the same on every system; the conversion is the
// system's.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "TrackInfo.h"

// True when the bytes are valid code page 932 text with at least one character outside
// ASCII. User-defined lead bytes (0xF0 to 0xF9) count as invalid: they give no real text. A lead byte alone at the end
// is allowed (a fixed-size field cut there) and left out by the conversion.
bool IsShiftJis(const uint8_t *p, size_t n);
// Converts valid Shift-JIS to UTF-16, at most cap units (each character gives one unit);
// returns the count written.
size_t ShiftJisToWide(const uint8_t *p, size_t n, TagChar *out, size_t cap);
