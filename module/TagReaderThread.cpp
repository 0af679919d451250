// The tag reader's loop: take a track, read it through the library, store it, tell the window
// once until it has looked; sleep when nothing is left until the window wakes it.
#include "module/TagReaderThread.h"
#include "module/ModuleHeap.h"
#include "module/ModuleMessages.h"
#include "module/TrackInfoCache.h"
#include <stddef.h>

// The library's reader keeps two 32 KB windows of the file on the stack.
SIZE_T const READER_STACK = 512 * 1024;

bool TagReaderThread::Start(TrackInfoCache* tags, HWND notify) {
    if (thread) return true;
    cache = tags;
    window = notify;
    quit = 0;
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake) return false;
    thread = CreateThread(nullptr, READER_STACK, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        CloseHandle(wake);
        wake = nullptr;
        return false;
    }
    return true;
}

void TagReaderThread::Stop() {
    if (!thread) return;
    InterlockedExchange(&quit, 1);
    SetEvent(wake);
    // One file at most is being read; a file on a sleeping network drive may take long,
    // but the cache it writes into outlives this wait.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(wake);
    thread = wake = nullptr;
}

void TagReaderThread::LookUp(HWND host) {
    if (call) return;
    HMODULE library = reinterpret_cast<HMODULE>(SendMessageW(host, HOST_GETAUDIOMODULE, 0, 0));
    if (!library) return;
    call = reinterpret_cast<GetTrackInfoCall>(reinterpret_cast<void*>(GetProcAddress(library, "BASS_KivGetTrackInfo")));
    if (call) Wake();
}

void TagReaderThread::Wake() {
    if (wake) SetEvent(wake);
}

DWORD WINAPI TagReaderThread::Run(void* self) {
    static_cast<TagReaderThread*>(self)->Loop();
    return 0;
}

void TagReaderThread::Loop() {
    TrackInfo* info = static_cast<TrackInfo*>(AllocZeroed(sizeof(TrackInfo)));
    while (info && !quit) {
        int index;
        wchar_t* path;
        unsigned generation;
        GetTrackInfoCall read = call;
        if (!read || !cache->Take(&index, &path, &generation)) {
            WaitForSingleObject(wake, INFINITE);
            continue;
        }
        memset(info, 0, sizeof(TrackInfo));
        // A library with a shorter record fills less: what it left out stays empty.
        DWORD filled = read(path, 0, info, sizeof(TrackInfo));
        FreeBlock(path);
        if (cache->Store(index, generation, *info, filled >= offsetof(TrackInfo, sampleRate)))
            PostMessageW(window, WM_TAGSREAD, 0, 0);
    }
    FreeBlock(info);
}
