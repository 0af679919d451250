// Checks the memory a host request's lParam names, with VirtualQuery, before
// the host reads or writes it; nothing is touched until the whole range passed.
#include "extension/CallerMemory.h"

static DWORD const READABLE_PAGES = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY
    | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
static DWORD const WRITABLE_PAGES = PAGE_READWRITE | PAGE_WRITECOPY
    | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

CallerMemory::CallerMemory(HMODULE image, HMODULE module, bool foreignSender)
    : playerImage(image), moduleImage(module), foreign(foreignSender), stackLow(0), stackHigh(0)
{
    // Another thread or program never hands over a record on this thread's
    // stack, and a write there from a foreign number could hit a live frame.
    if (!foreignSender)
        return;
    // The stack is one reservation: its regions share the allocation base of
    // any local variable.
    char onStack = 0;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(&onStack, &region, sizeof(region)) != sizeof(region))
        return;
    void* base = region.AllocationBase;
    UINT_PTR end = (UINT_PTR)base;
    while (VirtualQuery((const void*)end, &region, sizeof(region)) == sizeof(region)
           && region.AllocationBase == base && region.RegionSize > 0)
        end = (UINT_PTR)region.BaseAddress + region.RegionSize;
    stackLow = (UINT_PTR)base;
    stackHigh = end;
}

bool CallerMemory::CanRead(const void* address, SIZE_T size) const
{
    return RangeAllowed((UINT_PTR)address, size, false);
}

bool CallerMemory::CanWrite(void* address, SIZE_T size) const
{
    return RangeAllowed((UINT_PTR)address, size, true);
}

bool CallerMemory::RegionAllowed(const MEMORY_BASIC_INFORMATION& region, bool write) const
{
    if (region.State != MEM_COMMIT)
        return false;
    // A guard page would raise its one-shot exception on the first touch, and
    // move a stack's guard if it is one.
    if (region.Protect & (PAGE_GUARD | PAGE_NOACCESS))
        return false;
    if (!(region.Protect & (write ? WRITABLE_PAGES : READABLE_PAGES)))
        return false;
    if (write && region.Type == MEM_IMAGE) {
        // The data of the audio library and the system's libraries holds
        // pointers the player follows later, at addresses a foreign sender can
        // guess; only the module itself, on this thread, hands over records in
        // a library's data. Its own image's data is its own from any thread.
        if (foreign && !(moduleImage && region.AllocationBase == (void*)moduleImage))
            return false;
        // The player's image lies at the same address in every run, and its
        // data holds the pointer to the App; no module's record is ever there.
        if (playerImage && region.AllocationBase == (void*)playerImage)
            return false;
    }
    return true;
}

bool CallerMemory::RangeAllowed(UINT_PTR start, SIZE_T size, bool write) const
{
    if (!start)
        return false;
    if (!size)
        return true;
    UINT_PTR last = start + (size - 1);
    if (last < start)
        return false;
    if (write && stackHigh > stackLow && start < stackHigh && last >= stackLow)
        return false;
    UINT_PTR at = start;
    for (;;) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery((const void*)at, &region, sizeof(region)) != sizeof(region))
            return false;
        if (!RegionAllowed(region, write))
            return false;
        UINT_PTR regionLast = (UINT_PTR)region.BaseAddress + (region.RegionSize - 1);
        if (regionLast >= last)
            return true;
        if (regionLast < at)
            return false;
        at = regionLast + 1;
    }
}

int CallerMemory::StringLength(const wchar_t* text, int maxUnits) const
{
    if (!text || maxUnits <= 0)
        return -1;
    UINT_PTR start = (UINT_PTR)text;
    // The string is walked one region of like pages at a time, so a terminator
    // is only ever looked for in memory already found readable.
    UINT_PTR known = 0;  // bytes from start known to be readable
    for (int n = 0; n < maxUnits; n++) {
        UINT_PTR needed = (UINT_PTR)(n + 1) * sizeof(wchar_t);
        while (known < needed) {
            UINT_PTR at = start + known;
            if (at < start)
                return -1;
            MEMORY_BASIC_INFORMATION region;
            if (VirtualQuery((const void*)at, &region, sizeof(region)) != sizeof(region))
                return -1;
            if (!RegionAllowed(region, false))
                return -1;
            UINT_PTR end = (UINT_PTR)region.BaseAddress + region.RegionSize;
            if (end <= at)
                return -1;
            known = end - start;
        }
        if (text[n] == 0)
            return n;
    }
    return -1;
}
