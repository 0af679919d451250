// The missing-file check on its own thread. It reads only its own copies of
// the paths and posts its progress and its end, so the window's thread never
// waits on the file system.
#include "module/MissingFiles.h"
#include "module/ModuleHeap.h"

bool MissingCheck::Start(HWND target, const wchar_t* const* source, int total, int editSerial) {
    Release();
    window = target;
    count = total;
    serial = editSerial;
    cancelled = 0;
    paths = static_cast<wchar_t**>(AllocZeroed((total > 0 ? total : 1) * sizeof(wchar_t*)));
    missing = static_cast<unsigned char*>(AllocZeroed(total > 0 ? total : 1));
    bool made = paths && missing;
    for (int i = 0; made && i < total; ++i) made = (paths[i] = DuplicateTextAlloc(source[i] ? source[i] : L"")) != nullptr;
    if (made) thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (!thread) {
        Finish();
        Release();
        return false;
    }
    return true;
}

// A path is missing when the system cannot give its attributes, or they say
// it is a folder. GetFileAttributesExW reads the directory entry only.
DWORD WINAPI MissingCheck::Run(void* parameter) {
    MissingCheck* self = static_cast<MissingCheck*>(parameter);
    for (int i = 0; i < self->count && !self->cancelled; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        BOOL found = GetFileAttributesExW(self->paths[i], GetFileExInfoStandard, &data);
        self->missing[i] = !found || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
        if ((i & 255) == 255) PostMessageW(self->window, WM_MISSINGPROGRESS, static_cast<WPARAM>(i + 1), 0);
    }
    PostMessageW(self->window, WM_MISSINGDONE, 0, 0);
    return 0;
}

void MissingCheck::Finish() {
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    if (paths)
        for (int i = 0; i < count; ++i) FreeBlock(paths[i]);
    FreeBlock(paths);
    paths = nullptr;
}

void MissingCheck::Release() {
    FreeBlock(missing);
    missing = nullptr;
}
