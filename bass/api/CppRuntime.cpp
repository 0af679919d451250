// The little of the C++ runtime bass.dll uses: nothrow new and delete, on the process heap.
// The library has no exceptions, so it links no C++ library: the standard's nothrow new would
// bring the whole exception machinery (unwinder, terminate handler, demangler) into the DLL.
// Built into bass.dll only; tests and benches that link the library's code keep the standard's.
#include <windows.h>
#include <new>

namespace std {
const nothrow_t nothrow{};
}  // namespace std

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
}

void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void *block) noexcept
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete(void *block, size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void *block) noexcept
{
    operator delete(block);
}

void operator delete[](void *block, size_t) noexcept
{
    operator delete(block);
}

