// The thread that keeps the default output watch of waveOut's mapper (see MapperWatch.h).
#include "MapperWatch.h"
#include "DeviceEnumeratorIds.h"
#include <objbase.h>

// Runs the watch on a thread of its own, which keeps COM initialized for as long as the watch
// lasts. Start returns once that thread has tried to set the watch up, and the destructor sets
// quit_ and waits for the thread to end before closing the events it uses. When the setup fails,
// the thread cleans up and ends at once.
MapperWatch::~MapperWatch()
{
    if (thread_) {
        SetEvent(quit_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    if (quit_)
        CloseHandle(quit_);
    if (ready_)
        CloseHandle(ready_);
}

void MapperWatch::Start()
{
    quit_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!quit_ || !ready_)
        return;
    thread_ = CreateThread(nullptr, 64 * 1024, ThreadProc, this, 0, nullptr);
    if (thread_) {
        HANDLE waits[2] = {ready_, thread_};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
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
    // Set after a failed setup too, since Start waits for it.
    SetEvent(ready_);
    if (watching)
        WaitForSingleObject(quit_, INFINITE);
    // The watch stops while its enumerator is still held, and COM closes last.
    watch_.Stop();
    if (devices)
        devices->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
}
