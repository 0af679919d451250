// Watches a running kiv.exe for the hostile-file test: sends its window WM_NULL every few
// milliseconds and keeps the longest wait for the answer, and reports each notice the player
// shows (a new tooltip window of its process). Each track's notice gets a poke that makes the
// player call the audio library while the track plays (Pause, then Play, which resumes it),
// unless it names CALM. A failure notice gets nothing: the player skips a file it cannot open
// and goes on to the next one by itself.
//   kivwatch HWND SECONDS [LAST [CALM]]   prints "watching", "notice MS TEXT" lines, then
//   "pings N longest MS failed N"; it ends after SECONDS, or a second after a notice naming LAST.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

const UINT IDM_PLAY = 258, IDM_PAUSE = 259;
const wchar_t kFailed[] = L"\u306e\u8aad\u307f\u8fbc\u307f\u306b\u5931\u6557\u3057\u307e\u3057\u305f";  // "could not be read"

struct Watch {
    HWND kiv;
    DWORD pid;
    HWND seen[256];
    int seenCount;
    double longest;
    const wchar_t *last;
    const wchar_t *calm;
    double lastSeenAt;
    LARGE_INTEGER start, freq;
};

double MsSince(const Watch &w, const LARGE_INTEGER &from)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - from.QuadPart) * 1000.0 / w.freq.QuadPart;
}

void PrintUtf8(const wchar_t *text)
{
    char out[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    printf("%s", n > 0 ? out : "?");
}

BOOL CALLBACK LookAtWindow(HWND window, LPARAM param)
{
    Watch *w = reinterpret_cast<Watch *>(param);
    wchar_t cls[64];
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != w->pid || !GetClassNameW(window, cls, 64) || lstrcmpiW(cls, L"tooltips_class32") != 0 ||
        !IsWindowVisible(window))
        return TRUE;
    for (int i = 0; i < w->seenCount; i++)
        if (w->seen[i] == window)
            return TRUE;
    if (w->seenCount < 256)
        w->seen[w->seenCount++] = window;
    wchar_t text[1024];
    text[0] = 0;
    DWORD_PTR length = 0;
    // The tooltip belongs to the player's thread: its answer counts as a ping too.
    LARGE_INTEGER sent;
    QueryPerformanceCounter(&sent);
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, (LPARAM)text, SMTO_NORMAL, 5000, &length);
    double ms = MsSince(*w, sent);
    if (ms > w->longest)
        w->longest = ms;
    if (!text[0])
        return TRUE;
    if (!wcsstr(text, kFailed) && (!w->calm || !wcsstr(text, w->calm))) {
        PostMessageW(w->kiv, WM_COMMAND, IDM_PAUSE, 0);
        PostMessageW(w->kiv, WM_COMMAND, IDM_PLAY, 0);
    }
    if (w->last && wcsstr(text, w->last) && w->lastSeenAt < 0)
        w->lastSeenAt = MsSince(*w, w->start);
    printf("notice %.0f ", MsSince(*w, w->start));
    PrintUtf8(text);
    printf("\n");
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        printf("usage: kivwatch HWND SECONDS\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    static Watch w;
    w.kiv = (HWND)(ULONG_PTR)wcstoul(argv[1], nullptr, 0);
    double seconds = _wtof(argv[2]);
    w.last = argc > 3 ? argv[3] : nullptr;
    w.calm = argc > 4 ? argv[4] : nullptr;
    w.lastSeenAt = -1;
    GetWindowThreadProcessId(w.kiv, &w.pid);
    if (!w.pid) {
        printf("no window\n");
        return 1;
    }
    QueryPerformanceFrequency(&w.freq);
    QueryPerformanceCounter(&w.start);
    long pings = 0, failed = 0;
    LARGE_INTEGER lastLook = w.start;
    printf("watching\n");
    while (MsSince(w, w.start) < seconds * 1000 && (w.lastSeenAt < 0 || MsSince(w, w.start) < w.lastSeenAt + 1000)) {
        LARGE_INTEGER sent;
        QueryPerformanceCounter(&sent);
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(w.kiv, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        double ms = MsSince(w, sent);
        pings++;
        if (!ok) {
            failed++;
            if (!IsWindow(w.kiv)) {
                printf("gone %.0f\n", MsSince(w, w.start));
                break;
            }
        }
        if (ms > w.longest)
            w.longest = ms;
        // A failure notice stays up only until the next track is heard, which can be
        // well under 100 ms when the failing file took long to refuse: look often.
        if (MsSince(w, lastLook) >= 10) {
            QueryPerformanceCounter(&lastLook);
            EnumWindows(LookAtWindow, (LPARAM)&w);
        }
        Sleep(5);
    }
    printf("pings %ld longest %.1f failed %ld\n", pings, w.longest, failed);
    return 0;
}
