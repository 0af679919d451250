// Plays one file through bass.dll on the default output opened at a given rate, as a program
// other than the player may: for the test of high output rates, whose sound is recorded.
//   playrate BASS.DLL RATE FILE   prints "played SECONDS": from Play until the file has been
//   heard to its end, which is when a short silence played at its end sync starts being heard
//   (the end sync itself comes while the last buffers still play).
//   playrate BASS.DLL RATE FILE SEEK   the same, but once the file has ended (and its end has
//   been heard) it is sought to byte SEEK and played on from there, as a caller may do with a
//   stream stopped by its end, and heard to its end again.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

// 10 ms of 16-bit stereo silence at 44.1 kHz as a WAV file in memory.
struct SilentWav {
    unsigned char bytes[44 + 441 * 4];
    SilentWav()
    {
        memset(bytes, 0, sizeof bytes);
        const unsigned int words[] = {0x46464952, 36 + 441 * 4, 0x45564157, 0x20746d66, 16, 0x00020001, 44100,
                                      44100 * 4, 0x00100004, 0x61746164, 441 * 4};
        memcpy(bytes, words, sizeof words);
    }
};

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
    BOOL(WINAPI * setPosition)(DWORD, unsigned long long, DWORD);
    HMODULE dll = LoadLibraryW(argv[1]);
    if (!dll || !Get(dll, init, "BASS_Init") || !Get(dll, freeLibrary, "BASS_Free") ||
        !Get(dll, create, "BASS_StreamCreateFile") || !Get(dll, play, "BASS_ChannelPlay") ||
        !Get(dll, setSync, "BASS_ChannelSetSync") || !Get(dll, setPosition, "BASS_ChannelSetPosition")) {
        printf("cannot load the library\n");
        return 1;
    }
    if (!init(-1, (DWORD)_wtoi(argv[2]), 0, nullptr, nullptr)) {
        printf("no output\n");
        return 1;
    }
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE heard = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static SilentWav silence;
    DWORD h = create(FALSE, argv[3], 0, 0, 0x80000000);
    int rc = 1;
    if (h && setSync(h, 0x8000000A, 0, Ended, (DWORD)(UINT_PTR)ended)) {
        DWORD start = GetTickCount();
        play(h, TRUE);
        bool end = WaitForSingleObject(ended, 30000) == WAIT_OBJECT_0;
        if (end && argc > 4) {
            Sleep(500);  // its last buffers heard: the stream has stopped at its end
            ResetEvent(ended);
            end = setSync(h, 0x8000000A, 0, Ended, (DWORD)(UINT_PTR)ended) &&
                  setPosition(h, (unsigned long long)_wtoi64(argv[4]), 0) && play(h, FALSE) &&
                  WaitForSingleObject(ended, 30000) == WAIT_OBJECT_0;
        }
        DWORD after = end ? create(TRUE, silence.bytes, 0, sizeof silence.bytes, 0) : 0;
        if (after) {
            play(after, TRUE);
            setSync(after, 0x80000000, 0, Ended, (DWORD)(UINT_PTR)heard);
        }
        if (after && WaitForSingleObject(heard, 30000) == WAIT_OBJECT_0) {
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
    CloseHandle(heard);
    return rc;
}
