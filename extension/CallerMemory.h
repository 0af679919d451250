// Checks the memory a host request's lParam names before the host touches it.
// Any program on the desktop can send to the main window, and its pointers are
// just numbers here: they must not fault, and writes must not land where no
// module record can be.
#pragma once
#include "app/Object.h"

class CallerMemory : public Object {
public:
    // playerImage: the loaded image whose data is never written for a
    // request (the player's own, which holds the pointer to the App), or
    // null. moduleImage: the extension module's image, whose data may hold
    // its records whoever sends, or null. foreignSender: the request was not
    // sent by the thread handling it, so it never names that thread's own
    // stack nor the data of any image but the module's.
    CallerMemory(HMODULE playerImage, HMODULE moduleImage, bool foreignSender);

    // Every byte of the range lies in committed pages that can be read.
    bool CanRead(const void* address, SIZE_T size) const;
    // Every byte can be written, and none lies where a module's record never
    // does: the player's own image, and, for a foreign sender, the stack of
    // the thread handling it and the data of every image but the module's
    // own. For the module on the handling thread the data of other images is
    // fine: it may keep its records in a helper library of its own.
    bool CanWrite(void* address, SIZE_T size) const;
    // Length in units of the zero-terminated string at text when its terminator
    // lies within maxUnits units of readable memory; -1 otherwise.
    int StringLength(const wchar_t* text, int maxUnits) const;

private:
    HMODULE playerImage;
    HMODULE moduleImage;
    bool foreign;
    UINT_PTR stackLow;   // the handling thread's stack, refused as a write target
    UINT_PTR stackHigh;  // for a foreign sender; else empty

    bool RangeAllowed(UINT_PTR start, SIZE_T size, bool write) const;
    bool RegionAllowed(const MEMORY_BASIC_INFORMATION& region, bool write) const;
};
