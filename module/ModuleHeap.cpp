// Heap copies of text and the splitting of a path into folder and file name.
#include "module/ModuleHeap.h"

static int LastBackslash(const wchar_t* path) {
    int last = -1;
    for (int i = 0; path && path[i]; ++i)
        if (path[i] == L'\\') last = i;
    return last;
}

wchar_t* DuplicateTextAlloc(const wchar_t* text) {
    if (!text) return nullptr;
    int length = lstrlenW(text);
    wchar_t* copy = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
    if (copy) memcpy(copy, text, length * sizeof(wchar_t));
    return copy;
}

const wchar_t* FileNameOf(const wchar_t* path) {
    return path ? path + LastBackslash(path) + 1 : nullptr;
}

int FolderLengthOf(const wchar_t* path) {
    int last = LastBackslash(path);
    return last < 0 ? 0 : last;
}
