// Tags cache bench: kiv.dll's playlist window on every file of a folder, as the player
// would open it (a stand-in host window, our own bass.dll). Each round times, side by side,
// the first opening with no cache file (every file read) and the second, which takes the
// tags from the cache file the first one wrote when it closed; the time from the attach to
// a status bar that shows the total length, with the messages pumped as a player would.
//   tagcache_bench.exe FOLDER [ROUNDS]
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>
#include "module/ModuleMessages.h"
#include "tests/module/FakeHost.h"

namespace {

double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / f.QuadPart;
}

std::wstring Beside(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, n);
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool AllRead() {
    HWND window = FindWindowW(L"KivPlaylistWindow", nullptr);
    HWND status = window ? FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr) : nullptr;
    wchar_t text[256] = L"";
    if (status) SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return wcsstr(text, L"\u5408\u8A08") != nullptr;  // 合計: the total, once every track is read
}

struct Opening {
    double seconds;  // attach to every tag shown
    double closeSeconds;
};

Opening Open(FakeHost& host, WNDPROC entry) {
    Opening o = {0, 0};
    double t0 = Now();
    entry(host.window, PLUGIN_ATTACH, 0, 0);
    entry(host.window, PLUGIN_SHOW, 0, 0);
    for (;;) {
        Pump();
        if (AllRead()) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    o.seconds = Now() - t0;
    double t1 = Now();
    entry(host.window, PLUGIN_DETACH, 0, 0);  // writes the cache file
    o.closeSeconds = Now() - t1;
    Pump();
    return o;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: tagcache_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
    FakeHost host;
    if (!host.Create()) return 1;
    std::wstring pattern = std::wstring(argv[1]) + L"\\*";
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern.c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                host.tracks.push_back(std::wstring(argv[1]) + L"\\" + fd.cFileName);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    std::sort(host.tracks.begin(), host.tracks.end());
    HMODULE bass = LoadLibraryW(L"bass.dll");
    HMODULE module = LoadLibraryW(L"kiv.dll");
    WNDPROC entry = module ? reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DllWndProc")))
                           : nullptr;
    if (!bass || !entry) {
        fprintf(stderr, "kiv.dll or bass.dll missing beside the bench\n");
        return 1;
    }
    host.audioModule = bass;
    std::wstring profile = Beside(L"profile");
    std::wstring cache = Beside(L"profile\\tags.cache");
    CreateDirectoryW(profile.c_str(), nullptr);
    // One opening first for the files' pages in the system's cache, so the first opening of
    // each round does not pay the disk.
    DeleteFileW(cache.c_str());
    Open(host, entry);
    std::vector<double> first, second, closeFirst, closeSecond;
    for (int r = 0; r < rounds; ++r) {
        DeleteFileW(cache.c_str());
        Opening a = Open(host, entry);
        Opening b = Open(host, entry);
        first.push_back(a.seconds);
        second.push_back(b.seconds);
        closeFirst.push_back(a.closeSeconds);
        closeSecond.push_back(b.closeSeconds);
        printf("round %d: first %.3f s (close %.3f s), second %.3f s (close %.3f s)\n", r + 1, a.seconds,
               a.closeSeconds, b.seconds, b.closeSeconds);
    }
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(cache.c_str(), GetFileExInfoStandard, &data);
    double f = Median(first), s = Median(second);
    printf("%zu tracks, cache file %lu bytes\n", host.tracks.size(), data.nFileSizeLow);
    printf("first opening (reading the files): %.3f s, %.0f tracks/s; closing with the write %.3f s\n", f,
           host.tracks.size() / f, Median(closeFirst));
    printf("second opening (tags from the cache file): %.3f s, %.0f tracks/s; closing %.3f s\n", s,
           host.tracks.size() / s, Median(closeSecond));
    printf("ratio second/first: %.3f\n", s / f);
    DeleteFileW(cache.c_str());
    RemoveDirectoryW(profile.c_str());
    FreeLibrary(module);
    FreeLibrary(bass);
    host.Destroy();
    return 0;
}
