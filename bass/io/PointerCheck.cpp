// Readability by VirtualQuery, page by page: committed and not a guard or no-access page.
#include "io/PointerCheck.h"
#include <windows.h>

// Asks the system about one address and, on success only, reports where its run of like pages
// ends. RangeAllows hops from run to run this way, so a large buffer costs few queries, and
// IsReadableString asks again only when it crosses into the next run. A null pointer fails
// throughout.
static bool PageAllows(const void *p, const char **regionEnd, DWORD allowed)
{
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(p, &mbi, sizeof mbi) == 0 || mbi.State != MEM_COMMIT)
        return false;
    // PAGE_GUARD is set on top of an ordinary protection, so the test against allowed alone would
    // let it through.
    if (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD))
        return false;
    if (!(mbi.Protect & allowed))
        return false;
    *regionEnd = (const char *)mbi.BaseAddress + mbi.RegionSize;
    return true;
}

static const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
// Copy-on-write pages are left out: they belong to images, never to a caller's buffer.
static const DWORD kWritable = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;

static bool PageReadable(const void *p, const char **regionEnd)
{
    return PageAllows(p, regionEnd, kReadable);
}

static bool RangeAllows(const void *p, size_t len, DWORD allowed)
{
    if (!p)
        return false;
    const char *at = (const char *)p;
    // Refuses a length that would carry the end past the top of the address space, where the loop
    // would see an empty range.
    if ((size_t)-1 - (size_t)at < len)
        return false;
    const char *end = at + len;
    while (at < end) {
        const char *regionEnd;
        if (!PageAllows(at, &regionEnd, allowed))
            return false;
        at = regionEnd;
    }
    return true;
}

bool IsReadableRange(const void *p, size_t len)
{
    return RangeAllows(p, len, kReadable);
}

bool IsWritableRange(void *p, size_t len)
{
    return RangeAllows(p, len, kWritable);
}

bool IsReadableString(const void *p, bool wide, size_t maxChars)
{
    if (!p)
        return false;
    const char *at = (const char *)p;
    const char *regionEnd = at;
    size_t step = wide ? 2 : 1;
    // Being even, a wide character cannot straddle two pages, so checking its first byte covers
    // both.
    if (wide && ((size_t)at & 1))
        return false;
    // The extra round is for the terminator: with maxChars 3, "abc" passes when its zero is found
    // at i = 3.
    for (size_t i = 0; i <= maxChars; i++, at += step) {
        if (at + step > regionEnd && !PageReadable(at, &regionEnd))
            return false;
        if (wide ? *(const WCHAR *)at == 0 : *at == 0)
            return true;
    }
    return false;
}
