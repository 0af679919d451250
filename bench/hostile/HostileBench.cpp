// How long the audio library's calls take while it plays a file, through the exported functions
// as the player calls them: BASS_StreamCreateFile, the longest of the calls made every
// millisecond while the stream plays (BASS_ChannelIsActive and BASS_ChannelSetAttributes, what
// the player's tray menu and commands call), BASS_StreamFree, and the time from Play to the end
// sync (which comes when the stream's last sample is queued, a few buffers before it is heard).
// Usage: hostile_bench BASS.DLL DEVICE RATE FILE [RATE FILE ...]; DEVICE 0 is the silent output.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

typedef void(CALLBACK SyncProcFn)(DWORD, DWORD, DWORD, DWORD);

struct Bass {
    BOOL(WINAPI *Init)(int, DWORD, DWORD, HWND, const GUID *);
    BOOL(WINAPI *Free)(void);
    DWORD(WINAPI *StreamCreateFile)(BOOL, const void *, DWORD, DWORD, DWORD);
    BOOL(WINAPI *StreamFree)(DWORD);
    BOOL(WINAPI *ChannelPlay)(DWORD, BOOL);
    DWORD(WINAPI *ChannelIsActive)(DWORD);
    BOOL(WINAPI *ChannelSetAttributes)(DWORD, int, int, int);
    DWORD(WINAPI *ChannelSetSync)(DWORD, DWORD, unsigned long long, SyncProcFn *, DWORD);
} bass;

template <class T> bool Get(HMODULE dll, T &fn, const char *name)
{
    fn = reinterpret_cast<T>((void *)GetProcAddress(dll, name));
    return fn != nullptr;
}

double Ms(const LARGE_INTEGER &a, const LARGE_INTEGER &b, const LARGE_INTEGER &freq)
{
    return (b.QuadPart - a.QuadPart) * 1000.0 / freq.QuadPart;
}

void CALLBACK Ended(DWORD, DWORD, DWORD, DWORD user)
{
    SetEvent((HANDLE)(UINT_PTR)user);
}

const DWORD kUnicode = 0x80000000, kSyncEndOnce = 0x8000000A;
const DWORD kLongestPlayMs = 120000;

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 5 || (argc - 3) % 2) {
        printf("usage: hostile_bench BASS.DLL DEVICE RATE FILE [RATE FILE ...]\n");
        return 2;
    }
    HMODULE dll = LoadLibraryW(argv[1]);
    if (!dll || !Get(dll, bass.Init, "BASS_Init") || !Get(dll, bass.Free, "BASS_Free") ||
        !Get(dll, bass.StreamCreateFile, "BASS_StreamCreateFile") || !Get(dll, bass.StreamFree, "BASS_StreamFree") ||
        !Get(dll, bass.ChannelPlay, "BASS_ChannelPlay") || !Get(dll, bass.ChannelIsActive, "BASS_ChannelIsActive") ||
        !Get(dll, bass.ChannelSetAttributes, "BASS_ChannelSetAttributes") ||
        !Get(dll, bass.ChannelSetSync, "BASS_ChannelSetSync")) {
        printf("cannot load the library\n");
        return 1;
    }
    int device = _wtoi(argv[2]);
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (int i = 3; i + 1 < argc; i += 2) {
        DWORD rate = (DWORD)_wtoi(argv[i]);
        const wchar_t *file = argv[i + 1];
        const wchar_t *name = wcsrchr(file, L'\\') ? wcsrchr(file, L'\\') + 1 : file;
        if (!bass.Init(device, rate, 0, nullptr, nullptr)) {
            printf("%ls: no output at %lu Hz\n", name, (unsigned long)rate);
            return 1;
        }
        LARGE_INTEGER t0, t1, played, end;
        QueryPerformanceCounter(&t0);
        DWORD h = bass.StreamCreateFile(FALSE, file, 0, 0, kUnicode);
        QueryPerformanceCounter(&t1);
        double createMs = Ms(t0, t1, freq);
        if (!h) {
            printf("%ls: refused, create %.2f ms\n", name, createMs);
            bass.Free();
            continue;
        }
        ResetEvent(ended);
        bass.ChannelSetSync(h, kSyncEndOnce, 0, Ended, (DWORD)(UINT_PTR)ended);
        QueryPerformanceCounter(&played);
        bass.ChannelPlay(h, TRUE);
        double longest = 0;
        long calls = 0;
        bool done = false;
        while (!done) {
            done = WaitForSingleObject(ended, 1) == WAIT_OBJECT_0;
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            bass.ChannelIsActive(h);
            QueryPerformanceCounter(&b);
            double ms = Ms(a, b, freq);
            if (ms > longest)
                longest = ms;
            QueryPerformanceCounter(&a);
            bass.ChannelSetAttributes(h, -1, 100, -101);
            QueryPerformanceCounter(&b);
            ms = Ms(a, b, freq);
            if (ms > longest)
                longest = ms;
            calls += 2;
            if (Ms(played, b, freq) > kLongestPlayMs)
                break;
        }
        QueryPerformanceCounter(&end);
        QueryPerformanceCounter(&t0);
        bass.StreamFree(h);
        QueryPerformanceCounter(&t1);
        printf("%ls: create %.2f ms, longest call %.2f ms of %ld, free %.2f ms, %s after %.3f s\n", name, createMs,
               longest, calls, Ms(t0, t1, freq), done ? "ended" : "still playing", Ms(played, end, freq) / 1000.0);
        bass.Free();
    }
    CloseHandle(ended);
    return 0;
}
