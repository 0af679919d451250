// Paths longer than MAX_PATH: the ANSI and wide file functions refuse them
// unless they come in the "\\?\" form (Microsoft's "Maximum Path Length
// Limitation"), or the system and the program's manifest both allow long
// paths, which Windows 10 leaves off by default.
#include "app/LongPath.h"

wchar_t* LongPathForm(const wchar_t* path)
{
    if (!path || !path[0])
        return 0;
    if (path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\')
        return 0;
    wchar_t shortForm[MAX_PATH];
    // The result is the length when the path fits, else the room it needs
    // with its terminator; 0 on failure.
    DWORD needed = GetFullPathNameW(path, MAX_PATH, shortForm, 0);
    if (needed < MAX_PATH || needed > 32767)
        return 0;
    HANDLE heap = GetProcessHeap();
    // Room for the full path behind the longest prefix, "\\?\UNC\".
    wchar_t* form = (wchar_t*)HeapAlloc(heap, HEAP_ZERO_MEMORY, (needed + 8) * sizeof(wchar_t));
    if (!form)
        return 0;
    wchar_t* full = form + 8;
    DWORD length = GetFullPathNameW(path, needed, full, 0);
    const wchar_t* prefix = 0;
    if (length >= MAX_PATH && length < needed) {
        if (full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.') {
            // "\\server\share\..." becomes "\\?\UNC\server\share\...".
            full += 2;
            prefix = L"\\\\?\\UNC\\";
        } else if (full[1] == L':' && full[2] == L'\\') {
            prefix = L"\\\\?\\";
        }
    }
    if (!prefix) {
        HeapFree(heap, 0, form);
        return 0;
    }
    int prefixLength = lstrlenW(prefix);
    wchar_t* start = full - prefixLength;
    CopyMemory(start, prefix, prefixLength * sizeof(wchar_t));
    if (start != form)
        MoveMemory(form, start, (lstrlenW(start) + 1) * sizeof(wchar_t));
    return form;
}
