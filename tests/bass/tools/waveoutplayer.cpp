// waveoutplayer: plays a file through bass.dll (loaded from beside this program) on the first
// waveOut device, so that the sound goes the library's waveOut way. It reads commands from its
// standard input, one a line: "play" starts the file from the beginning, "quit" ends. It prints
// "ready" once the library is up and "playing" or "failed" after each play, so a test can look
// at the sound server meanwhile.
//   waveoutplayer.exe FILE
#include <windows.h>
#include <stdio.h>
#include <string.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    setvbuf(stdout, nullptr, _IONBF, 0);
    HMODULE dll = LoadLibraryW(L"bass.dll");
    typedef BOOL(WINAPI * InitFn)(int, DWORD, DWORD, HWND, const GUID*);
    typedef DWORD(WINAPI * CreateFn)(BOOL, const void*, DWORD, DWORD, DWORD);
    typedef BOOL(WINAPI * HandleFn)(DWORD);
    typedef BOOL(WINAPI * PlayFn)(DWORD, BOOL);
    InitFn init = dll ? (InitFn)(void*)GetProcAddress(dll, "BASS_Init") : nullptr;
    CreateFn create = dll ? (CreateFn)(void*)GetProcAddress(dll, "BASS_StreamCreateFile") : nullptr;
    HandleFn streamFree = dll ? (HandleFn)(void*)GetProcAddress(dll, "BASS_StreamFree") : nullptr;
    PlayFn play = dll ? (PlayFn)(void*)GetProcAddress(dll, "BASS_ChannelPlay") : nullptr;
    // Device 1 is the first waveOut device (0 is no sound, -1 the audio client's default).
    if (!init || !create || !streamFree || !play || !init(1, 44100, 0, nullptr, nullptr)) {
        printf("no library\n");
        return 1;
    }
    printf("ready\n");
    char line[64];
    DWORD stream = 0;
    while (fgets(line, sizeof line, stdin)) {
        if (!strncmp(line, "quit", 4))
            break;
        if (strncmp(line, "play", 4))
            continue;
        streamFree(stream);
        stream = create(FALSE, argv[1], 0, 0, 0x80000000);
        printf(stream && play(stream, TRUE) ? "playing\n" : "failed\n");
    }
    return 0;
}
