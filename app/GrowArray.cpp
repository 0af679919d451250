// Storage rules of the growable array and FreeAll.
#include "app/GrowArray.h"
#include <stdarg.h>
#include <string.h>

// Keeps a block of 32-bit slots on the process heap, with count of its capacity slots in use.
// Pushing and inserting first call EnsureRoom, which may move the block, and drop the element when
// it fails. Elements are plain words, so the holder must free whatever they point to, for which
// FreeAll takes several blocks at once and skips null ones.
void FreeAll(int count, ...)
{
    if (count <= 0)
        return;
    va_list blocks;
    va_start(blocks, count);
    for (int i = 0; i < count; i++) {
        void* block = va_arg(blocks, void*);
        if (block)
            HeapFree(GetProcessHeap(), 0, block);
    }
    va_end(blocks);
}

// Growing from empty gives capacities 4, 8, 12, 16, then 48 and so on to 240, 272 and 336.
int GrowStep(int capacity)
{
    if (capacity < 16)
        return 4;
    if (capacity < 256)
        return 32;
    return 64;
}

GrowArrayBase::GrowArrayBase()
    : capacity(0), count(0),
      items((DWORD*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DWORD)))
{
}

GrowArrayBase::~GrowArrayBase()
{
    Clear();
    if (items)
        HeapFree(GetProcessHeap(), 0, items);
    items = 0;
}

bool GrowArrayBase::EnsureRoom()
{
    if (count < capacity)
        return true;
    int grown = capacity + GrowStep(capacity);
    // This many 4-byte slots take 0xFFFFFFFC bytes, so the size still fits in 32 bits.
    if (grown > 0x3FFFFFFF)
        return false;
    // On failure the old block and capacity stay, so nothing is written past
    // the end of what the heap gave us.
    void* block = items
        ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, items, grown * sizeof(DWORD))
        : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, grown * sizeof(DWORD));
    if (!block)
        return false;
    items = (DWORD*)block;
    capacity = grown;
    return true;
}

bool GrowArrayBase::Reserve(int wanted)
{
    if (wanted <= capacity)
        return true;
    if (wanted > 0x3FFFFFFF)
        return false;
    void* block = items
        ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, items, wanted * sizeof(DWORD))
        : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, wanted * sizeof(DWORD));
    if (!block)
        return false;
    items = (DWORD*)block;
    // Exactly wanted, with no step added, so the push after those grows the block again.
    capacity = wanted;
    return true;
}

void GrowArrayBase::PushWord(DWORD element)
{
    if (!EnsureRoom())
        return;
    items[count++] = element;
}

void GrowArrayBase::InsertWordAt(int index, DWORD element)
{
    if (index < 0 || index > count)
        return;
    if (!EnsureRoom())
        return;
    // An index equal to count moves nothing and appends; index 1 of 3 elements moves two up.
    memmove(items + index + 1, items + index, (count - index) * sizeof(DWORD));
    items[index] = element;
    count++;
}

void GrowArrayBase::RemoveAt(int index)
{
    if (index < 0 || index >= count)
        return;
    memmove(items + index, items + index + 1, (count - index - 1) * sizeof(DWORD));
    count--;
}

void GrowArrayBase::Clear()
{
    // With capacity at 0 the next push reallocates, even when the shrinking below fails.
    capacity = 0;
    count = 0;
    if (items) {
        void* block = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, items, 0);
        if (block)
            items = (DWORD*)block;
    }
}

DWORD GrowArrayBase::WordAt(int index) const
{
    // The 0 given here can also be a stored element.
    if (index < 0 || index >= count)
        return 0;
    return items[index];
}

int GrowArrayBase::IndexOfWord(DWORD element) const
{
    for (int i = 0; i < count; i++) {
        if (items[i] == element)
            return i;
    }
    return -1;
}
