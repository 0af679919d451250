// The allocation shim: one place decides where the reader's memory comes from.
#include "TagHeap.h"
#ifdef _WIN32
#include <windows.h>

void *TagAlloc(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void TagFree(void *block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}
#else
#include <stdlib.h>

void *TagAlloc(size_t bytes) { return calloc(1, bytes); }
void TagFree(void *block) { free(block); }
#endif
