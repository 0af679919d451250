// Pauses the next track while the one before it plays its last buffers, as a listener's Pause in
// a track's last 200 ms does, and tells what a host sees of the next track once it is played on:
//   tailresume BASS.DLL FIRST SECOND
// FIRST is played; at its end sync (its last sample queued, its last buffers still to be heard)
// SECOND is played behind it and paused at once; 1 s later SECOND is played on. Prints, in ms
// after that Play:
//   paused STATE BYTES   SECOND's state and byte position while paused
//   starts N             start syncs SECOND gave in all
//   start MS             the first one ("start none" without)
//   moving MS BYTES      the first read past 0, and that position
//   later MS BYTES       a read about 500 ms after the start sync
//   end MS               SECOND's end sync ("end none" without, in 10 s)
#include <windows.h>
#include <stdio.h>

namespace {

typedef void(CALLBACK SyncProcFn)(DWORD, DWORD, DWORD, DWORD);

template <class T> bool Get(HMODULE dll, T &fn, const char *name)
{
    fn = reinterpret_cast<T>((void *)GetProcAddress(dll, name));
    return fn != nullptr;
}

const DWORD kUnicode = 0x80000000;
const DWORD kSyncPosOnce = 0x80000000;
const DWORD kSyncEndOnce = 0x8000000A;

LARGE_INTEGER frequency, origin;
volatile LONG starts = 0;
volatile LONG startMs = -1;

LONG MsSinceOrigin()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (LONG)((now.QuadPart - origin.QuadPart) * 1000 / frequency.QuadPart);
}

void CALLBACK Signal(DWORD, DWORD, DWORD, DWORD user)
{
    SetEvent((HANDLE)(UINT_PTR)user);
}

void CALLBACK Started(DWORD, DWORD, DWORD, DWORD)
{
    if (InterlockedIncrement(&starts) == 1)
        InterlockedExchange(&startMs, MsSinceOrigin());
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 4) {
        printf("usage: tailresume BASS.DLL FIRST SECOND\n");
        return 2;
    }
    BOOL(WINAPI * init)(int, DWORD, DWORD, HWND, const GUID *);
    BOOL(WINAPI * freeLibrary)(void);
    DWORD(WINAPI * create)(BOOL, const void *, DWORD, DWORD, DWORD);
    BOOL(WINAPI * play)(DWORD, BOOL);
    BOOL(WINAPI * pause)(DWORD);
    DWORD(WINAPI * active)(DWORD);
    unsigned long long(WINAPI * position)(DWORD, DWORD);
    DWORD(WINAPI * setSync)(DWORD, DWORD, unsigned long long, SyncProcFn *, DWORD);
    HMODULE dll = LoadLibraryW(argv[1]);
    if (!dll || !Get(dll, init, "BASS_Init") || !Get(dll, freeLibrary, "BASS_Free") ||
        !Get(dll, create, "BASS_StreamCreateFile") || !Get(dll, play, "BASS_ChannelPlay") ||
        !Get(dll, pause, "BASS_ChannelPause") || !Get(dll, active, "BASS_ChannelIsActive") ||
        !Get(dll, position, "BASS_ChannelGetPosition") || !Get(dll, setSync, "BASS_ChannelSetSync")) {
        printf("cannot load the library\n");
        return 1;
    }
    if (!init(-1, 44100, 0, nullptr, nullptr)) {
        printf("no output\n");
        return 1;
    }
    QueryPerformanceFrequency(&frequency);
    HANDLE firstEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE secondEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD first = create(FALSE, argv[2], 0, 0, kUnicode);
    DWORD second = create(FALSE, argv[3], 0, 0, kUnicode);
    if (!first || !second || !setSync(first, kSyncEndOnce, 0, Signal, (DWORD)(UINT_PTR)firstEnded) ||
        !setSync(second, kSyncPosOnce, 0, Started, 0) ||
        !setSync(second, kSyncEndOnce, 0, Signal, (DWORD)(UINT_PTR)secondEnded) || !play(first, TRUE) ||
        WaitForSingleObject(firstEnded, 30000) != WAIT_OBJECT_0) {
        printf("cannot play\n");
        freeLibrary();
        return 1;
    }
    play(second, TRUE);
    pause(second);
    Sleep(1000);
    printf("paused %lu %llu\n", active(second), position(second, 0));
    QueryPerformanceCounter(&origin);
    play(second, FALSE);
    LONG moving = -1, later = -1;
    unsigned long long movingBytes = 0, laterBytes = 0;
    while (WaitForSingleObject(secondEnded, 2) == WAIT_TIMEOUT && MsSinceOrigin() < 10000) {
        unsigned long long bytes = position(second, 0);
        LONG ms = MsSinceOrigin();
        if (bytes > 0 && moving < 0) {
            moving = ms;
            movingBytes = bytes;
        }
        if (later < 0 && startMs >= 0 && ms >= startMs + 500) {
            later = ms;
            laterBytes = bytes;
        }
    }
    LONG end = WaitForSingleObject(secondEnded, 0) == WAIT_OBJECT_0 ? MsSinceOrigin() : -1;
    printf("starts %ld\n", starts);
    if (startMs >= 0)
        printf("start %ld\n", startMs);
    else
        printf("start none\n");
    printf("moving %ld %llu\n", moving, movingBytes);
    printf("later %ld %llu\n", later, laterBytes);
    if (end >= 0)
        printf("end %ld\n", end);
    else
        printf("end none\n");
    Sleep(500);  // the last buffers heard before the output closes
    freeLibrary();
    CloseHandle(firstEnded);
    CloseHandle(secondEnded);
    return 0;
}
