// Plays one file through bass.dll on the default output opened at a given rate, as a program
// other than the player may: for the test of high output rates, whose sound is recorded.
//   playrate BASS.DLL RATE FILE   prints "played SECONDS" (Play to the end sync)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

typedef void(CALLBACK SyncProcFn)(DWORD, DWORD, DWORD, DWORD);

template <class T> bool Get(HMODULE dll, T &fn, const char *name)
{
    fn = reinterpret_cast<T>((void *)GetProcAddress(dll, name));
    return fn != nullptr;
}

void CALLBACK Ended(DWORD, DWORD, DWORD, DWORD user)
{
    SetEvent((HANDLE)(UINT_PTR)user);
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 4) {
        printf("usage: playrate BASS.DLL RATE FILE\n");
        return 2;
    }
    BOOL(WINAPI * init)(int, DWORD, DWORD, HWND, const GUID *);
    BOOL(WINAPI * freeLibrary)(void);
    DWORD(WINAPI * create)(BOOL, const void *, DWORD, DWORD, DWORD);
    BOOL(WINAPI * play)(DWORD, BOOL);
    DWORD(WINAPI * setSync)(DWORD, DWORD, unsigned long long, SyncProcFn *, DWORD);
    HMODULE dll = LoadLibraryW(argv[1]);
    if (!dll || !Get(dll, init, "BASS_Init") || !Get(dll, freeLibrary, "BASS_Free") ||
        !Get(dll, create, "BASS_StreamCreateFile") || !Get(dll, play, "BASS_ChannelPlay") ||
        !Get(dll, setSync, "BASS_ChannelSetSync")) {
        printf("cannot load the library\n");
        return 1;
    }
    if (!init(-1, (DWORD)_wtoi(argv[2]), 0, nullptr, nullptr)) {
        printf("no output\n");
        return 1;
    }
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD h = create(FALSE, argv[3], 0, 0, 0x80000000);
    int rc = 1;
    if (h && setSync(h, 0x8000000A, 0, Ended, (DWORD)(UINT_PTR)ended)) {
        DWORD start = GetTickCount();
        play(h, TRUE);
        if (WaitForSingleObject(ended, 30000) == WAIT_OBJECT_0) {
            printf("played %.3f\n", (GetTickCount() - start) / 1000.0);
            rc = 0;
        } else {
            printf("no end\n");
        }
    } else {
        printf("cannot open\n");
    }
    // What was queued after the end is silence: let the output drain before it closes.
    Sleep(300);
    freeLibrary();
    CloseHandle(ended);
    return rc;
}
