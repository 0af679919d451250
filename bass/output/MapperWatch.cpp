// The thread that keeps the default output watch of waveOut's mapper (see MapperWatch.h).
#include "output/MapperWatch.h"
#include "output/DeviceEnumeratorIds.h"
#include <objbase.h>

// Start runs Main on the thread, which registers watch_, reports ready and sleeps until told to
// quit. Stopping here matters because members are destroyed in reverse order: watch_ would go
// before thread_, while Main still used it.
MapperWatch::~MapperWatch()
{
    thread_.Stop();
}

void MapperWatch::Start()
{
    thread_.Start(ThreadProc, this);
}

DWORD WINAPI MapperWatch::ThreadProc(void *arg)
{
    static_cast<MapperWatch *>(arg)->Main();
    return 0;
}

void MapperWatch::Main()
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator *devices = nullptr;
    bool watching = SUCCEEDED(com) &&
                    SUCCEEDED(CoCreateInstance(kClsidDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                               kIidDeviceEnumerator, (void **)&devices)) &&
                    watch_.Start(devices);
    // Reported on failure too, as Start is waiting for it.
    thread_.Ready();
    if (watching)
        thread_.WaitForQuit();
    // Unregistering needs the enumerator, and releasing that needs COM, hence this order.
    watch_.Stop();
    if (devices)
        devices->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
}
