// Included first by the compile check in MSVC mode (check.sh): where Wine's headers
// and clang in MSVC mode part from Visual C++ and its Windows SDK, this brings them
// back to what Visual C++ sees.
#pragma once

// wchar_t is WCHAR, as in the SDK; without this Wine's headers pick char16_t for C++.
#define WINE_UNICODE_NATIVE

// Visual C++ for x86 has no 64-bit or pointer interlocked intrinsics, so winnt.h
// defines them inline there; clang knows them as builtins on every MSVC target and
// refuses those definitions. Renamed, they stay the headers' inline functions.
#define _InterlockedAnd64 KivInterlockedAnd64
#define _InterlockedCompareExchangePointer KivInterlockedCompareExchangePointer
#define _InterlockedExchangeAdd64 KivInterlockedExchangeAdd64
#define _InterlockedExchangePointer KivInterlockedExchangePointer
#define _InterlockedIncrement64 KivInterlockedIncrement64
#define _InterlockedDecrement64 KivInterlockedDecrement64
#define _InterlockedOr64 KivInterlockedOr64
#define _InterlockedXor64 KivInterlockedXor64

// The SDK's form: one selectany definition. Wine's C++ form declares the GUID first,
// which clang takes for a second definition.
#ifdef __cplusplus
#define EXTERN_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    extern "C" const GUID __declspec(selectany) name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#endif
