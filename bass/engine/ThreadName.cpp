// Names the library's threads for debuggers and profilers. SetThreadDescription is looked up at
// run time: systems before Windows 10 1607 do not have it.
#include "engine/ThreadName.h"

void NameThread(HANDLE thread, const WCHAR *name)
{
    typedef HRESULT(WINAPI * SetDescriptionFn)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SetDescriptionFn set = kernel ? (SetDescriptionFn)(void *)GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    if (set)
        set(thread, name);
}
