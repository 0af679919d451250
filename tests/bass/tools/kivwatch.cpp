// Watches a running kiv.exe for the hostile-file test: sends its window WM_NULL every few
// milliseconds and keeps the longest wait for the answer, and reports each notice the player
// shows, as the probe's notice hook writes them from inside the player into NOTICES (a notice
// can be up for less than a tick of a loaded machine: looking at the screen would miss some).
// Each track's notice gets a poke that makes the player call the audio library while the track
// plays (Pause, then Play, which resumes it), unless it names CALM. A failure notice gets
// nothing: the player skips a file it cannot open and goes on to the next one by itself.
//   kivwatch HWND SECONDS NOTICES [LAST [CALM]]   prints "watching", "notice MS TEXT" lines
//   (MS: when the notice went up), then "pings N longest MS failed N"; it ends after SECONDS,
//   or a second after a notice naming LAST.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const UINT IDM_PLAY = 258, IDM_PAUSE = 259;
const wchar_t kFailed[] = L"\u306e\u8aad\u307f\u8fbc\u307f\u306b\u5931\u6557\u3057\u307e\u3057\u305f";  // "could not be read"

struct Watch {
    HWND kiv;
    DWORD pid;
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

// One line of the hook, "MS TEXT", MS on the performance counter in milliseconds. A notice
// read only after a newer one (the watcher was kept waiting) gets no poke: its track is over,
// and a Pause and Play then would cut the sound of the one after it.
void TakeNotice(Watch &w, char *line, bool newest)
{
    char *text = strchr(line, ' ');
    if (!text)
        return;
    *text++ = 0;
    double at = atof(line) - w.start.QuadPart * 1000.0 / w.freq.QuadPart;
    wchar_t wide[1024];
    if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 1024))
        return;
    if (newest && !wcsstr(wide, kFailed) && (!w.calm || !wcsstr(wide, w.calm))) {
        PostMessageW(w.kiv, WM_COMMAND, IDM_PAUSE, 0);
        PostMessageW(w.kiv, WM_COMMAND, IDM_PLAY, 0);
    }
    if (w.last && wcsstr(wide, w.last) && w.lastSeenAt < 0)
        w.lastSeenAt = MsSince(w, w.start);
    printf("notice %.0f %s\n", at, text);
}

// Reads on from where the last look stopped; a line the hook is still writing waits for the
// next look.
struct NoticeFile {
    const wchar_t *path;
    HANDLE file;
    char pending[8192];
    DWORD used;
};

void ReadNotices(Watch &w, NoticeFile &f)
{
    if (f.file == INVALID_HANDLE_VALUE) {
        f.file = CreateFileW(f.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        if (f.file == INVALID_HANDLE_VALUE)
            return;
    }
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f.file, f.pending + f.used, sizeof f.pending - 1 - f.used, &got, nullptr) || !got)
            return;
        f.used += got;
        f.pending[f.used] = 0;
        char *from = f.pending;
        for (char *end; (end = strchr(from, '\n')) != nullptr; from = end + 1) {
            *end = 0;
            if (end > from && end[-1] == '\r')
                end[-1] = 0;
            TakeNotice(w, from, !strchr(end + 1, '\n'));
        }
        f.used -= (DWORD)(from - f.pending);
        memmove(f.pending, from, f.used);
        if (f.used == sizeof f.pending - 1)
            f.used = 0;  // no line is that long: drop it rather than stall
    }
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 4) {
        printf("usage: kivwatch HWND SECONDS NOTICES [LAST [CALM]]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    static Watch w;
    w.kiv = (HWND)(ULONG_PTR)wcstoul(argv[1], nullptr, 0);
    double seconds = _wtof(argv[2]);
    static NoticeFile notices;
    notices.path = argv[3];
    notices.file = INVALID_HANDLE_VALUE;
    w.last = argc > 4 ? argv[4] : nullptr;
    w.calm = argc > 5 ? argv[5] : nullptr;
    w.lastSeenAt = -1;
    GetWindowThreadProcessId(w.kiv, &w.pid);
    if (!w.pid) {
        printf("no window\n");
        return 1;
    }
    QueryPerformanceFrequency(&w.freq);
    QueryPerformanceCounter(&w.start);
    long pings = 0, failed = 0;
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
        ReadNotices(w, notices);
        Sleep(5);
    }
    ReadNotices(w, notices);
    printf("pings %ld longest %.1f failed %ld\n", pings, w.longest, failed);
    return 0;
}
