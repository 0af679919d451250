// Natural order written out here rather than through StrCmpLogicalW: a sort of
// 100,000 names makes some 1.7 million comparisons, and the system's takes
// about 2 microseconds each under Wine, which alone would keep the window
// busy for seconds. ASCII letters fold to one case here; any other pair of
// characters that differs goes to CompareStringW in the user's locale, case
// ignored, so names in other scripts still sort the way the system sorts them.
#include "module/NaturalOrder.h"

static bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

static wchar_t FoldAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

int CompareNatural(const wchar_t* a, int aLength, const wchar_t* b, int bLength) {
    int i = 0, j = 0;
    while (i < aLength && j < bLength) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros say nothing of the value; then the longer run is the
            // larger number, and runs of one length compare digit by digit.
            while (i < aLength && a[i] == L'0') ++i;
            while (j < bLength && b[j] == L'0') ++j;
            int aEnd = i, bEnd = j;
            while (aEnd < aLength && IsDigit(a[aEnd])) ++aEnd;
            while (bEnd < bLength && IsDigit(b[bEnd])) ++bEnd;
            if (aEnd - i != bEnd - j) return (aEnd - i) - (bEnd - j);
            for (; i < aEnd; ++i, ++j)
                if (a[i] != b[j]) return a[i] - b[j];
            continue;
        }
        wchar_t x = FoldAscii(a[i]), y = FoldAscii(b[j]);
        if (x != y) {
            if (x < 128 && y < 128) return x - y;
            int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a + i, 1, b + j, 1);
            if (order == CSTR_LESS_THAN) return -1;
            if (order == CSTR_GREATER_THAN) return 1;
        }
        ++i;
        ++j;
    }
    return (aLength - i) - (bLength - j);
}
