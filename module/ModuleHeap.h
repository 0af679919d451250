// Heap blocks of the module: zero-filled blocks from the process heap, and the
// two path helpers the window needs. Out of memory gives null, never a throw.
#pragma once
#include <windows.h>

inline void* AllocZeroed(SIZE_T bytes) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

inline void FreeBlock(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

// A copy of text on the heap (the caller frees it), or null.
wchar_t* DuplicateTextAlloc(const wchar_t* text);

// The part of path after its last backslash; the whole path when it has none.
const wchar_t* FileNameOf(const wchar_t* path);

// The number of units before the last backslash of path: the length of its folder.
int FolderLengthOf(const wchar_t* path);
