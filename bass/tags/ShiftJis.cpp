// The Shift-JIS check and conversion of declared-Latin-1 tag text.
#include "ShiftJis.h"
#ifdef _WIN32
#include <windows.h>
#endif

static bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) || (b >= 0xFA && b <= 0xFC); }
static bool IsTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
static bool IsHalfWidthKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

bool IsShiftJis(const uint8_t *p, size_t n)
{
    bool beyondAscii = false;
    for (size_t i = 0; i < n;) {
        uint8_t b = p[i];
        if (b < 0x80) {
            i++;
        } else if (IsHalfWidthKana(b)) {
            beyondAscii = true;
            i++;
        } else if (IsLead(b) && i + 1 < n && IsTrail(p[i + 1])) {
            beyondAscii = true;
            i += 2;
        } else if (IsLead(b) && i + 1 == n) {
            i++;  // a fixed-size field (ID3v1) cut in the middle of a character
        } else {
            return false;
        }
    }
    return beyondAscii;
}

size_t ShiftJisToWide(const uint8_t *p, size_t n, TagChar *out, size_t cap)
{
    // One character of code page 932 is one UTF-16 unit, so cutting the input after cap
    // characters keeps the output within cap.
    size_t chars = 0, bytes = 0;
    while (bytes < n && chars < cap) {
        if (IsLead(p[bytes])) {
            if (bytes + 1 >= n)
                break;  // half a character at the end is left out
            bytes += 2;
        } else {
            bytes++;
        }
        chars++;
    }
    if (bytes == 0)
        return 0;
#ifdef _WIN32
    int made = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, (const char *)p, (int)bytes, out, (int)cap);
    return made > 0 ? (size_t)made : 0;
#else
    // The native builds (fuzzing) have no code page tables: half-width katakana map exactly,
    // every double-byte character becomes the geta mark.
    size_t k = 0;
    for (size_t i = 0; i < bytes && k < cap;) {
        uint8_t b = p[i];
        if (b < 0x80) {
            out[k++] = b;
            i++;
        } else if (IsHalfWidthKana(b)) {
            out[k++] = (TagChar)(0xFF61 + (b - 0xA1));
            i++;
        } else {
            out[k++] = 0x3013;
            i += 2;
        }
    }
    return k;
#endif
}
