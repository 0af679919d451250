// Root of every class of the player. Its one virtual operation is the
// destructor; heap objects come from and go back to the process heap.
#pragma once
#include <windows.h>

class Object {
public:
    Object() {}
    virtual ~Object() {}

    // Class-level allocation keeps every heap object on the process heap and
    // the player free of the C++ runtime's allocator.
    static void* operator new(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void* block) { if (block) HeapFree(GetProcessHeap(), 0, block); }
    static void operator delete(void*, void*) {}
    // Some compilers emit array forms into every virtual destructor.
    static void* operator new[](size_t size) { return operator new(size); }
    static void operator delete[](void* block) { operator delete(block); }

private:
    Object(const Object&);
    Object& operator=(const Object&);
};
