// The tag reader's loop: load the cache file, then take a track, fill it from the cache
// file when its stamp matches or else read it through the library, store it, tell the
// window once until it has looked; then ask the files read before the last reload whether
// they changed, and read those that did; sleep when nothing is left until the window
// wakes it.
// Everything the thread touches is in one block that the window and the thread each hold a
// reference to; the gate in it cuts the thread off from the cache and the window at once
// when Stop gives up waiting.
#include "module/TagReaderThread.h"
#include "module/ModuleHeap.h"
#include "module/ModuleMessages.h"
#include "module/SavedTags.h"
#include "module/TrackInfoCache.h"
#include <stddef.h>

// The library's reader keeps two 32 KB windows of the file on the stack.
SIZE_T const READER_STACK = 512 * 1024;

struct ReaderShared {
    LONG volatile references;
    CRITICAL_SECTION gate;  // held while the thread uses cache or window
    bool abandoned;         // set under the gate: cache and window are gone for the thread
    LONG volatile quit;
    HANDLE wake;
    GetTrackInfoCall volatile call;
    HMODULE library;  // a reference of our own to the module call lives in
    HMODULE self;     // kiv.dll, referenced for the thread, released as it ends
    TrackInfoCache* cache;
    HWND window;
    wchar_t* cacheFile;
};

static void Release(ReaderShared* shared) {
    if (!shared || InterlockedDecrement(&shared->references) != 0) return;
    DeleteCriticalSection(&shared->gate);
    if (shared->wake) CloseHandle(shared->wake);
    if (shared->library) FreeLibrary(shared->library);
    FreeBlock(shared->cacheFile);
    FreeBlock(shared);
}

bool TagReaderThread::Start(TrackInfoCache* tags, HWND notify, const wchar_t* cacheFile) {
    if (thread) return true;
    ReaderShared* block = static_cast<ReaderShared*>(AllocZeroed(sizeof(ReaderShared)));
    if (!block) return false;
    InitializeCriticalSection(&block->gate);
    block->references = 1;
    block->cache = tags;
    block->window = notify;
    block->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (cacheFile) block->cacheFile = DuplicateTextAlloc(cacheFile);
    // The thread's own reference to this module, let go by FreeLibraryAndExitThread.
    bool referenced = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                         reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&TagReaderThread::Run)),
                                         &block->self) != 0;
    if (block->wake && referenced) {
        block->references = 2;
        thread = CreateThread(nullptr, READER_STACK, Run, block, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!thread) block->references = 1;
    }
    if (!thread) {
        if (referenced) FreeLibrary(block->self);
        Release(block);
        return false;
    }
    shared = block;
    return true;
}

void TagReaderThread::Stop() {
    if (!thread) return;
    InterlockedExchange(&shared->quit, 1);
    SetEvent(shared->wake);
    if (WaitForSingleObject(thread, READER_STOP_WAIT_MS) != WAIT_OBJECT_0) {
        // Still in a read: from here on it keeps its hands off the cache and the window,
        // which go once this returns.
        EnterCriticalSection(&shared->gate);
        shared->abandoned = true;
        LeaveCriticalSection(&shared->gate);
    }
    CloseHandle(thread);
    thread = nullptr;
    Release(shared);
    shared = nullptr;
}

void TagReaderThread::LookUp(HWND host) {
    if (!shared || shared->call) return;
    HMODULE library = reinterpret_cast<HMODULE>(SendMessageW(host, HOST_GETAUDIOMODULE, 0, 0));
    if (!library) return;
    void* found = reinterpret_cast<void*>(GetProcAddress(library, "BASS_KivGetTrackInfo"));
    // The thread reads through the library for as long as it runs, which may be beyond
    // the host's own use of it: it keeps a reference of its own.
    HMODULE held = nullptr;
    if (!found || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(found), &held))
        return;
    shared->library = held;
    shared->call = reinterpret_cast<GetTrackInfoCall>(found);
    Wake();
}

bool TagReaderThread::CanRead() const {
    return shared && shared->call != nullptr;
}

void TagReaderThread::Wake() {
    if (shared && shared->wake) SetEvent(shared->wake);
}

static void Loop(ReaderShared* shared) {
    SavedTags* file = shared->cacheFile ? SavedTags::Load(shared->cacheFile) : nullptr;
    EnterCriticalSection(&shared->gate);
    if (!shared->abandoned) {
        shared->cache->AdoptSaved(file);
        file = nullptr;
    }
    LeaveCriticalSection(&shared->gate);
    SavedTags::Free(file);

    TrackInfo* info = static_cast<TrackInfo*>(AllocZeroed(sizeof(TrackInfo)));
    while (info && !shared->quit) {
        int index;
        wchar_t* path = nullptr;
        unsigned generation;
        GetTrackInfoCall read = shared->call;
        ULONGLONG oldSize = 0, oldTime = 0;
        EnterCriticalSection(&shared->gate);
        bool took = !shared->abandoned && read && shared->cache->Take(&index, &path, &generation);
        // Once every track is read, those read before the list was last shown are asked
        // whether their files changed meanwhile.
        bool recheck = !took && !shared->abandoned && read &&
                       shared->cache->TakeRecheck(&index, &path, &generation, &oldSize, &oldTime);
        LeaveCriticalSection(&shared->gate);
        if (!took && !recheck) {
            WaitForSingleObject(shared->wake, INFINITE);
            continue;
        }
        // The stamp before the read: a file that changes meanwhile is kept with the older
        // stamp, and so read again at the next start.
        ULONGLONG size = 0, time = 0;
        bool stamped = FileStamp(path, &size, &time);
        bool tell = false, stored = false;
        // A file that cannot be asked now (a share gone offline) keeps what it showed.
        if (recheck && (!stamped || (size == oldSize && time == oldTime))) {
            EnterCriticalSection(&shared->gate);
            if (!shared->abandoned) shared->cache->Unchanged(index, generation);
            LeaveCriticalSection(&shared->gate);
            stored = true;
        } else if (stamped && !recheck) {
            EnterCriticalSection(&shared->gate);
            stored = shared->abandoned || shared->cache->StoreSaved(index, generation, size, time, &tell);
            LeaveCriticalSection(&shared->gate);
        }
        if (!stored) {
            memset(info, 0, sizeof(TrackInfo));
            // A library with a shorter record fills less: what it left out stays empty.
            DWORD filled = read(path, 0, info, sizeof(TrackInfo));
            EnterCriticalSection(&shared->gate);
            bool known = filled >= offsetof(TrackInfo, sampleRate);
            if (!shared->abandoned)
                tell = recheck ? shared->cache->Replace(index, generation, *info, known, stamped, size, time)
                               : shared->cache->StoreStamped(index, generation, *info, known, stamped, size, time);
            LeaveCriticalSection(&shared->gate);
        }
        FreeBlock(path);
        if (tell) {
            EnterCriticalSection(&shared->gate);
            if (!shared->abandoned) PostMessageW(shared->window, WM_TAGSREAD, 0, 0);
            LeaveCriticalSection(&shared->gate);
        }
    }
    FreeBlock(info);
}

DWORD WINAPI TagReaderThread::Run(void* block) {
    ReaderShared* shared = static_cast<ReaderShared*>(block);
    Loop(shared);
    HMODULE self = shared->self;
    Release(shared);
    FreeLibraryAndExitThread(self, 0);
    return 0;
}
