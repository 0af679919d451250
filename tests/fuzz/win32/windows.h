// Just enough of Win32 for the audio library's MPEG decoder and decoder choice to build natively
// in the fuzz targets, where FakeAcm.cpp stands in for the system's codec.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int BOOL;
typedef uintptr_t DWORD_PTR;
typedef wchar_t WCHAR;
typedef uint32_t MMRESULT;

static inline void *InterlockedCompareExchangePointer(void **target, void *value, void *comparand)
{
    return __sync_val_compare_and_swap(target, comparand, value);
}
