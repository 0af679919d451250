// Path and text helpers. The program's files are found beside the executable,
// never through the current directory.
#include "app/PathText.h"
#include "app/LongPath.h"
#include <string.h>

wchar_t* AllocString(int count)
{
    if (count < 1)
        count = 1;
    return (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(wchar_t));
}

void FreeString(void* text)
{
    if (text)
        HeapFree(GetProcessHeap(), 0, text);
}

wchar_t* DuplicateString(const wchar_t* text)
{
    int length = text ? lstrlenW(text) : 0;
    wchar_t* copy = AllocString(length + 1);
    if (copy && text)
        memcpy(copy, text, length * sizeof(wchar_t));
    return copy;
}

// The executable's full path, cut after its last backslash, with room for
// extra more units. GetModuleFileNameW cuts a path that does not fit, so the
// buffer grows until the whole path fits (up to the longest path Windows has).
static wchar_t* ExecutableFolder(int extra)
{
    HMODULE self = GetModuleHandleW(0);
    for (DWORD size = 520; size <= 65536; size *= 2) {
        wchar_t* buffer = AllocString(size + extra);
        if (!buffer)
            return 0;
        DWORD length = GetModuleFileNameW(self, buffer, size);
        if (length > 0 && length < size)
            return DirectoryPart(buffer);
        FreeString(buffer);
        if (length == 0)
            return 0;
    }
    return 0;
}

wchar_t* ModulePath(const wchar_t* name)
{
    int nameLength = name ? lstrlenW(name) : 0;
    wchar_t* path = ExecutableFolder(nameLength + 1);
    if (path && name)
        lstrcatW(path, name);
    return path;
}

wchar_t* ProfilePath(const wchar_t* name, const wchar_t* folder)
{
    int nameLength = name ? lstrlenW(name) : 0;
    int folderLength = folder ? lstrlenW(folder) : 0;
    wchar_t* path = ExecutableFolder(folderLength + nameLength + 2);
    if (!path)
        return 0;
    if (folder)
        lstrcatW(path, folder);
    lstrcatW(path, L"\\");
    if (name)
        lstrcatW(path, name);
    return path;
}

bool IsDirectory(const wchar_t* path)
{
    wchar_t* copy = StripTrailingBackslash(DuplicateString(path));
    if (!copy)
        return false;
    bool directory = false;
    WIN32_FIND_DATAW found;
    wchar_t* longForm = LongPathForm(copy);
    HANDLE search = FindFirstFileW(longForm ? longForm : copy, &found);
    FreeString(longForm);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    FreeString(copy);
    return directory;
}

wchar_t* FinalPathOfHandle(HANDLE handle)
{
    // The first call gives the size with the terminator; the longest path
    // Windows has bounds it.
    DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(handle, 0, 0, flags);
    if (size <= 1 || size >= 32767)
        return 0;
    wchar_t* path = AllocString((int)size + 1);
    if (!path)
        return 0;
    // A path that grew between the calls (a rename meanwhile) does not fit.
    DWORD length = GetFinalPathNameByHandleW(handle, path, size + 1, flags);
    if (length == 0 || length > size) {
        FreeString(path);
        return 0;
    }
    return path;
}

wchar_t* StripTrailingBackslash(wchar_t* text)
{
    if (!text)
        return 0;
    int length = lstrlenW(text);
    wchar_t* last = text;
    for (int i = 1; i < length; i++)
        last = CharNextW(last);
    if (*last == L'\\')
        *last = 0;
    return text;
}

// Moves the tail starting at from to the front of text; the two overlap.
static wchar_t* KeepTail(wchar_t* text, wchar_t* from)
{
    memmove(text, from, (lstrlenW(from) + 1) * sizeof(wchar_t));
    return text;
}

// Position right after the last backslash, or null when there is none.
static wchar_t* AfterLastBackslash(wchar_t* text)
{
    wchar_t* after = 0;
    for (wchar_t* p = text; *p; p = CharNextW(p)) {
        if (*p == L'\\')
            after = p + 1;
    }
    return after;
}

wchar_t* ExtensionPart(wchar_t* text)
{
    if (!text || !*text)
        return text;
    wchar_t* dot = 0;
    for (wchar_t* p = text; *p; p = CharNextW(p)) {
        if (*p == L'.')
            dot = p;
    }
    return dot ? KeepTail(text, dot) : text;
}

wchar_t* FileNamePart(wchar_t* text)
{
    if (!text || !*text)
        return text;
    wchar_t* after = AfterLastBackslash(text);
    return after ? KeepTail(text, after) : text;
}

wchar_t* DirectoryPart(wchar_t* text)
{
    if (!text || !*text)
        return text;
    wchar_t* after = AfterLastBackslash(text);
    if (after)
        *after = 0;
    return text;
}

int ParseDecimal(const wchar_t* text)
{
    if (!text)
        return 0;
    DWORD value = 0;  // unsigned, so overflow wraps as the setting format expects
    for (const wchar_t* p = text; *p; p = CharNextW(p)) {
        if (*p >= L'0' && *p <= L'9')
            value = value * 10 + (DWORD)(*p - L'0');
    }
    if (text[0] == L'-')
        value = 0u - value;
    return (int)value;
}
