// kivprobe: a console tool the end-to-end tests run under Wine to look at and
// poke the player from the Win32 side (windows, messages, tray icons, tooltips).
// Each command prints one line and exits 0 on success, 1 when the thing looked
// for is not there, 2 on bad usage.
#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

// Which window the commands act on: the top-level window of this class, and when
// an executable path is given, only one whose process runs that file (other
// programs of the test run may have windows of the same class).
const wchar_t* targetClass = L"Kiv";
const wchar_t* targetExe = nullptr;
HWND targetWindow = nullptr;  // --hwnd: this very window, even after its process is gone

void PrintUtf8(const wchar_t* text) {
    char buffer[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (n > 0) {
        fputs(buffer, stdout);
    }
}

unsigned long Number(const wchar_t* text) {
    return wcstoul(text, nullptr, 0);
}

bool ProcessRuns(DWORD pid, const wchar_t* exe) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return false;
    }
    wchar_t path[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    bool same = QueryFullProcessImageNameW(process, 0, path, &size) && lstrcmpiW(path, exe) == 0;
    CloseHandle(process);
    return same;
}

struct WindowSearch {
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    wchar_t cls[256];
    if (!GetClassNameW(window, cls, 256) || lstrcmpW(cls, search->cls) != 0) {
        return TRUE;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (targetExe && !ProcessRuns(pid, targetExe)) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    WindowSearch one = {search->cls, nullptr};
    MatchWindow(window, (LPARAM)&one);
    if (one.found) {
        search->found = (HWND)((ULONG_PTR)search->found + 1);
    }
    return TRUE;
}

HWND FindByClass(const wchar_t* cls) {
    WindowSearch search = {cls, nullptr};
    EnumWindows(MatchWindow, (LPARAM)&search);
    return search.found;
}

HWND Target() {
    return targetWindow ? targetWindow : FindByClass(targetClass);
}

// A window that exists and whose thread answers messages has finished its
// start-up and runs its message loop.
bool Answers(HWND window, UINT timeoutMs) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}

HWND WaitForWindow(const wchar_t* cls, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindByClass(cls);
        if (window && Answers(window, 1000)) {
            return window;
        }
        if (GetTickCount() - start > timeoutMs) {
            return nullptr;
        }
        Sleep(window ? 1 : 2);
    }
}

// The notification area knows an icon by its window and id; 152 bytes is the
// structure's size up to its tip, which every version of the shell takes.
NOTIFYICONDATAW IconData(HWND window, UINT id) {
    NOTIFYICONDATAW data;
    memset(&data, 0, sizeof data);
    data.cbSize = 152;
    data.hWnd = window;
    data.uID = id;
    return data;
}

// NIM_MODIFY with no flags changes nothing and succeeds only for an icon that
// the notification area holds, so it tells whether the icon exists.
bool HasIcon(HWND window, UINT id) {
    NOTIFYICONDATAW data = IconData(window, id);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

struct WindowList {
    const wchar_t* cls;
    int found;
};

// Prints the visible top-level windows of one class with their rectangles and
// texts; a tooltip control answers WM_GETTEXT with the tip it shows.
BOOL CALLBACK PrintVisibleWindow(HWND window, LPARAM param) {
    WindowList* list = (WindowList*)param;
    wchar_t cls[64];
    if (!GetClassNameW(window, cls, 64) || lstrcmpiW(cls, list->cls) != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    wchar_t text[1024];
    text[0] = 0;
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &length);
    RECT rect;
    GetWindowRect(window, &rect);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    printf("%ls %ld %ld %ld %ld pid=%lu text=", list->cls, rect.left, rect.top, rect.right, rect.bottom, pid);
    PrintUtf8(text);
    printf("\n");
    list->found++;
    return TRUE;
}

void PrintRect(const char* name, HWND window) {
    RECT rect;
    if (window && GetWindowRect(window, &rect)) {
        printf("%s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right, rect.bottom);
    } else {
        printf("%s none\n", name);
    }
}

// Starts a program, waits until its main window of the given class answers,
// prints the time that took, then closes it and reports its exit code.
int Launch(const wchar_t* exe, const wchar_t* cls, DWORD timeoutMs) {
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, exe, MAX_PATH);
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash) {
        *slash = 0;
    }
    wchar_t commandLine[MAX_PATH + 2];
    wsprintfW(commandLine, L"\"%s\"", exe);
    STARTUPINFOW si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(exe, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                        slash ? folder : nullptr, &si, &pi)) {
        printf("launch failed %lu\n", GetLastError());
        return 1;
    }
    DWORD start = GetTickCount();
    HWND window = nullptr;
    for (;;) {
        HWND candidate = FindByClass(cls);
        if (candidate) {
            DWORD pid = 0;
            GetWindowThreadProcessId(candidate, &pid);
            if (pid == pi.dwProcessId && Answers(candidate, 1000)) {
                window = candidate;
                break;
            }
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0 || GetTickCount() - start > timeoutMs) {
            break;
        }
        Sleep(0);
    }
    QueryPerformanceCounter(&t1);
    int rc = 0;
    if (window) {
        double ms = (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)frequency.QuadPart;
        printf("startup_ms %.3f\n", ms);
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        printf("no window\n");
        rc = 1;
    }
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        rc = 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("exit %lu\n", code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return rc;
}

// A window of our own with a tray icon: shows the tooltip the notification
// area draws for a given tip, as a reference for the player's.
bool leakIcon = false;

LRESULT CALLBACK IconWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE && leakIcon) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_CLOSE) {
        NOTIFYICONDATAW data = IconData(window, 1);
        Shell_NotifyIconW(NIM_DELETE, &data);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int ShowIcon(const wchar_t* tip, const wchar_t* iconFile, bool leak) {
    leakIcon = leak;
    WNDCLASSEXW wc;
    memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = IconWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KivProbeIcon";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    NOTIFYICONDATAW data = IconData(window, 1);
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = (HICON)LoadImageW(nullptr, iconFile, IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    lstrcpynW(data.szTip, tip, 64);
    BOOL added = Shell_NotifyIconW(NIM_ADD, &data);
    printf("icon %s window 0x%08lx\n", added ? "added" : "failed", (unsigned long)(ULONG_PTR)window);
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return added ? 0 : 1;
}

// Open requests as a second kiv.exe hands them over (WM_COPYDATA, dwData "Kiv" and
// version 1, zero-terminated UTF-16 strings: the profile folder, then the paths), well
// formed or broken on purpose, to see that the player takes only what is valid.
ULONG_PTR const OPEN_REQUEST_MAGIC = 0x4B697601;

struct Request {
    wchar_t* units;
    DWORD count;  // units, the last terminator included
};

Request BuildRequest(const wchar_t* profile, wchar_t** paths, int pathCount) {
    DWORD count = (DWORD)lstrlenW(profile) + 1;
    for (int i = 0; i < pathCount; i++) {
        count += (DWORD)lstrlenW(paths[i]) + 1;
    }
    Request request = {(wchar_t*)calloc(count + 1, sizeof(wchar_t)), count};
    wchar_t* at = request.units;
    lstrcpyW(at, profile);
    at += lstrlenW(profile) + 1;
    for (int i = 0; i < pathCount; i++) {
        lstrcpyW(at, paths[i]);
        at += lstrlenW(paths[i]) + 1;
    }
    return request;
}

// -1 when the send failed or timed out, else the player's answer.
long SendCopy(HWND window, ULONG_PTR data, const void* block, DWORD bytes) {
    COPYDATASTRUCT copy;
    copy.dwData = data;
    copy.cbData = bytes;
    copy.lpData = (void*)block;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, (LPARAM)&copy, SMTO_NORMAL, 10000, &result)) {
        return -1;
    }
    return (long)result;
}

DWORD hugeUnits = (1u << 18) + 64;  // broken huge [UNITS]

const wchar_t* const BROKEN_KINDS[] = {L"zero", L"odd", L"noterm", L"magic", L"version", L"profile", L"short"};

// One malformed request of the given kind, built on a well-formed one naming path.
long SendBroken(HWND window, const wchar_t* kind, const wchar_t* profile, const wchar_t* path) {
    wchar_t* paths[1] = {(wchar_t*)path};
    Request request = BuildRequest(profile, paths, 1);
    DWORD bytes = request.count * sizeof(wchar_t);
    ULONG_PTR data = OPEN_REQUEST_MAGIC;
    long result;
    if (!lstrcmpW(kind, L"zero")) {
        result = SendCopy(window, data, nullptr, 0);
    } else if (!lstrcmpW(kind, L"odd")) {
        result = SendCopy(window, data, request.units, bytes - 1);
    } else if (!lstrcmpW(kind, L"noterm")) {
        result = SendCopy(window, data, request.units, bytes - sizeof(wchar_t));
    } else if (!lstrcmpW(kind, L"short")) {
        // Only the profile's first half: no terminator, and a profile of another length.
        result = SendCopy(window, data, request.units, (DWORD)lstrlenW(profile));
    } else if (!lstrcmpW(kind, L"magic")) {
        result = SendCopy(window, 0x12345678, request.units, bytes);
    } else if (!lstrcmpW(kind, L"version")) {
        result = SendCopy(window, OPEN_REQUEST_MAGIC + 1, request.units, bytes);
    } else if (!lstrcmpW(kind, L"profile")) {
        Request other = BuildRequest(L"C:\\another copy\\profile\\", paths, 1);
        result = SendCopy(window, data, other.units, other.count * sizeof(wchar_t));
        free(other.units);
    } else if (!lstrcmpW(kind, L"huge")) {
        // Just over the 512 KB a request may hold: path characters behind a well-formed
        // head, terminated at the very end.
        DWORD units = hugeUnits;
        wchar_t* block = (wchar_t*)calloc(units, sizeof(wchar_t));
        memcpy(block, request.units, bytes);
        for (DWORD i = request.count; i < units - 1; i++) {
            block[i] = L'a';
        }
        result = SendCopy(window, data, block, units * sizeof(wchar_t));
        free(block);
    } else {
        result = -2;
    }
    free(request.units);
    return result;
}

BOOL CALLBACK MatchDescendant(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    wchar_t name[128];
    if (GetClassNameW(window, name, 128) && !lstrcmpiW(name, search->cls)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindDescendant(HWND window, const wchar_t* cls) {
    WindowSearch search = {cls, nullptr};
    EnumChildWindows(window, MatchDescendant, (LPARAM)&search);
    return search.found;
}

// Sets a hook procedure of a library beside the probe on the target's thread,
// says "hooked", and holds it for ms milliseconds (a hook ends with the thread
// that set it).
int SetHook(const wchar_t* library, const char* procedure, int kind, DWORD ms) {
    HWND window = Target();
    DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (!thread) {
        printf("no window\n");
        return 1;
    }
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH - 16);
    while (length > 0 && path[length - 1] != L'\\')
        length--;
    lstrcpyW(path + length, library);
    HMODULE module = LoadLibraryW(path);
    HOOKPROC proc = module ? (HOOKPROC)(void*)GetProcAddress(module, procedure) : nullptr;
    HHOOK hook = proc ? SetWindowsHookExW(kind, proc, module, thread) : nullptr;
    if (!hook) {
        printf("no hook %lu\n", GetLastError());
        return 1;
    }
    printf("hooked\n");
    Sleep(ms);
    UnhookWindowsHookEx(hook);
    return 0;
}

int Usage() {
    fputs("usage: kivprobe [--class NAME] [--exe PATH] [--hwnd H] COMMAND ...\n"
          "  idle | acp | find | wait [ms] | waitgone [ms] | info\n"
          "  post MSG [W [L]] | send MSG [W [L]] | close | endsession | destroy\n"
          "  posttwo MSG W MS MSG2 W2 (the second MS milliseconds after the first)\n"
          "  hasicon [ID] | settip TEXT | dropicon | taskbarcreated\n"
          "  tooltips | menus | tray | killtray | childrect CLASS | menuhook MS | noticehook MS\n"
          "  launch EXE CLASS [ms] | showicon TIP ICOFILE [leak]\n"
          "  count | open PROFILE [PATH...] | broken KIND PROFILE PATH [UNITS] | flood N PROFILE PATH\n", stderr);
    return 2;
}

int NoWindow() {
    printf("no window\n");
    return 1;
}

void PrintWindow(HWND window) {
    printf("window 0x%08lx\n", (unsigned long)(ULONG_PTR)window);
}

// The commands that act on the target window, with the arguments each needs at least:
// main checks both before it runs one.
struct WindowCommand {
    const wchar_t* name;
    int arguments;
};

const WindowCommand WINDOW_COMMANDS[] = {
    {L"info", 0}, {L"post", 1}, {L"send", 1}, {L"posttwo", 5}, {L"close", 0}, {L"endsession", 0},
    {L"destroy", 0}, {L"hasicon", 0}, {L"settip", 1}, {L"dropicon", 0}, {L"open", 1}, {L"broken", 3},
    {L"flood", 3},
};

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    setvbuf(stdout, nullptr, _IONBF, 0);
    int at = 1;
    while (at + 1 < argc && argv[at][0] == L'-' && argv[at][1] == L'-') {
        if (!lstrcmpW(argv[at], L"--class")) {
            targetClass = argv[at + 1];
        } else if (!lstrcmpW(argv[at], L"--exe")) {
            targetExe = argv[at + 1];
        } else if (!lstrcmpW(argv[at], L"--hwnd")) {
            targetWindow = (HWND)(ULONG_PTR)Number(argv[at + 1]);
        } else {
            return Usage();
        }
        at += 2;
    }
    if (at >= argc) {
        return Usage();
    }
    const wchar_t* command = argv[at];
    wchar_t** args = argv + at + 1;
    int count = argc - at - 1;
    HWND window = nullptr;
    for (const WindowCommand& c : WINDOW_COMMANDS) {
        if (!lstrcmpW(command, c.name)) {
            if (count < c.arguments) {
                return Usage();
            }
            window = Target();
            if (!window) {
                return NoWindow();
            }
        }
    }

    if (!lstrcmpW(command, L"idle")) {
        // Wine ends its system processes, the desktop and its taskbar among them,
        // as soon as no other process runs; this one keeps a test session's
        // desktop alive between tests.
        Sleep(INFINITE);
        return 0;
    }
    if (!lstrcmpW(command, L"acp")) {
        // The ANSI code page this process got from Wine's Unix locale (LANG, LC_ALL).
        printf("acp %u\n", GetACP());
        return 0;
    }
    if (!lstrcmpW(command, L"find")) {
        window = Target();
        PrintWindow(window);
        return window ? 0 : 1;
    }
    if (!lstrcmpW(command, L"wait")) {
        DWORD timeout = count > 0 ? Number(args[0]) : 20000;
        window = WaitForWindow(targetClass, timeout);
        PrintWindow(window);
        return window ? 0 : 1;
    }
    if (!lstrcmpW(command, L"waitgone")) {
        DWORD timeout = count > 0 ? Number(args[0]) : 20000;
        DWORD start = GetTickCount();
        while (Target()) {
            if (GetTickCount() - start > timeout) {
                printf("still there\n");
                return 1;
            }
            Sleep(20);
        }
        printf("gone\n");
        return 0;
    }
    if (!lstrcmpW(command, L"info")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t title[256];
        title[0] = 0;
        GetWindowTextW(window, title, 256);
        LONG style = GetWindowLongW(window, GWL_STYLE);
        printf("window 0x%08lx pid %lu visible %d toplevel %d style 0x%08lx answers %d title=",
               (unsigned long)(ULONG_PTR)window, pid, IsWindowVisible(window) ? 1 : 0,
               GetAncestor(window, GA_PARENT) == GetDesktopWindow() ? 1 : 0,
               (unsigned long)style, Answers(window, 2000) ? 1 : 0);
        PrintUtf8(title);
        printf("\n");
        return 0;
    }
    if (!lstrcmpW(command, L"menuhook") || !lstrcmpW(command, L"noticehook")) {
        // Sets menuhook.dll or noticehook.dll (beside the probe) on the target's
        // thread for MS milliseconds: the player writes the items of each popup
        // it opens, or each notice it shows, into a file beside it.
        if (count < 1) {
            return Usage();
        }
        bool menus = command[0] == L'm';
        return SetHook(menus ? L"menuhook.dll" : L"noticehook.dll", menus ? "MenuHookProc" : "NoticeHookProc",
                       menus ? WH_CALLWNDPROC : WH_CALLWNDPROCRET, Number(args[0]));
    }
    if (!lstrcmpW(command, L"post") || !lstrcmpW(command, L"send")) {
        UINT message = Number(args[0]);
        WPARAM wParam = count > 1 ? Number(args[1]) : 0;
        LPARAM lParam = count > 2 ? (LPARAM)Number(args[2]) : 0;
        if (command[0] == L'p') {
            BOOL ok = PostMessageW(window, message, wParam, lParam);
            printf("posted %d\n", ok);
            return ok ? 0 : 1;
        }
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
        printf("result %ld\n", (long)result);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"posttwo")) {
        // Two commands a set time apart, timed here rather than by two probe starts, whose
        // own start-up time under Wine varies by hundreds of milliseconds.
        timeBeginPeriod(1);
        BOOL ok = PostMessageW(window, Number(args[0]), Number(args[1]), 0);
        Sleep(Number(args[2]));
        ok = PostMessageW(window, Number(args[3]), Number(args[4]), 0) && ok;
        timeEndPeriod(1);
        printf("posted %d\n", ok);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"close")) {
        BOOL ok = PostMessageW(window, WM_CLOSE, 0, 0);
        printf("posted %d\n", ok);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"endsession")) {
        // What the system sends when the session ends: WM_QUERYENDSESSION, then
        // WM_ENDSESSION with TRUE.
        DWORD_PTR query = 0, result = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &query);
        LRESULT ok = SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &result);
        printf("queryendsession %ld endsession %ld\n", (long)query, (long)result);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"destroy")) {
        // Runs the window's WM_DESTROY handling without destroying the window, and
        // looks at the icon at once: an icon still there was not removed by the
        // program (the notification area drops the icons of destroyed windows by
        // itself, so looking after the exit would prove nothing).
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
        bool has = HasIcon(window, 1);
        printf("icon after destroy %s\n", has ? "yes" : "no");
        return has ? 1 : 0;
    }
    if (!lstrcmpW(command, L"taskbarcreated")) {
        // What the shell broadcasts to every top-level window when its taskbar is new.
        UINT message = RegisterWindowMessageW(L"TaskbarCreated");
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
        printf("broadcast 0x%04x %d\n", message, ok != 0);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"hasicon")) {
        bool has = HasIcon(window, count > 0 ? Number(args[0]) : 1);
        printf("icon %s\n", has ? "yes" : "no");
        return has ? 0 : 1;
    }
    if (!lstrcmpW(command, L"settip") || !lstrcmpW(command, L"dropicon")) {
        // The notification area knows an icon by its window and id, whoever asks:
        // settip stands in for a change of tip, dropicon for a taskbar that
        // restarts and forgets the icons it held.
        NOTIFYICONDATAW data = IconData(window, 1);
        BOOL ok;
        if (command[0] == L's') {
            data.uFlags = NIF_TIP;
            lstrcpynW(data.szTip, args[0], 64);
            ok = Shell_NotifyIconW(NIM_MODIFY, &data);
        } else {
            ok = Shell_NotifyIconW(NIM_DELETE, &data);
        }
        printf("%s %d\n", command[0] == L's' ? "settip" : "dropicon", ok);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"childrect")) {
        // The screen rectangle and text of the target's first descendant of a class.
        window = Target();
        HWND child = window && count >= 1 ? FindDescendant(window, args[0]) : nullptr;
        if (!child) {
            return NoWindow();
        }
        RECT r;
        GetWindowRect(child, &r);
        wchar_t text[256];
        text[0] = 0;
        GetWindowTextW(child, text, 256);
        printf("child 0x%08lx %ld %ld %ld %ld text=", (unsigned long)(ULONG_PTR)child, r.left, r.top, r.right,
               r.bottom);
        PrintUtf8(text);
        printf("\n");
        return 0;
    }
    if (!lstrcmpW(command, L"tooltips") || !lstrcmpW(command, L"menus")) {
        WindowList list = {command[0] == L't' ? L"tooltips_class32" : L"#32768", 0};
        EnumWindows(PrintVisibleWindow, (LPARAM)&list);
        if (!list.found) {
            printf("none\n");
        }
        return list.found ? 0 : 1;
    }
    if (!lstrcmpW(command, L"tray")) {
        HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        PrintRect("Shell_TrayWnd", tray);
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        printf("workarea %ld %ld %ld %ld\n", work.left, work.top, work.right, work.bottom);
        RECT rect;
        return tray && GetWindowRect(tray, &rect) && rect.right > rect.left ? 0 : 1;
    }
    if (!lstrcmpW(command, L"killtray")) {
        // Ends the process that owns the taskbar (Wine's explorer desktop
        // process), as when the shell crashes.
        HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        DWORD pid = 0;
        if (!tray || !GetWindowThreadProcessId(tray, &pid)) {
            printf("no taskbar\n");
            return 1;
        }
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process) {
            printf("cannot open %lu\n", pid);
            return 1;
        }
        BOOL ok = TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        printf("terminated %lu %d\n", pid, ok);
        return ok ? 0 : 1;
    }
    if (!lstrcmpW(command, L"launch")) {
        if (count < 2) {
            return Usage();
        }
        return Launch(args[0], args[1], count > 2 ? Number(args[2]) : 30000);
    }
    if (!lstrcmpW(command, L"showicon")) {
        if (count < 2) {
            return Usage();
        }
        return ShowIcon(args[0], args[1], count > 2 && !lstrcmpW(args[2], L"leak"));
    }
    if (!lstrcmpW(command, L"count")) {
        // How many windows of the class (of the --exe file) exist.
        WindowSearch search = {targetClass, nullptr};
        EnumWindows(CountWindow, (LPARAM)&search);
        printf("windows %lu\n", (unsigned long)(ULONG_PTR)search.found);
        return 0;
    }
    if (!lstrcmpW(command, L"open")) {
        Request request = BuildRequest(args[0], args + 1, count - 1);
        long result = SendCopy(window, OPEN_REQUEST_MAGIC, request.units, request.count * sizeof(wchar_t));
        free(request.units);
        printf("result %ld\n", result);
        return result == 1 ? 0 : 1;
    }
    if (!lstrcmpW(command, L"broken")) {
        if (count > 3) {
            hugeUnits = (DWORD)Number(args[3]);
        }
        long result = SendBroken(window, args[0], args[1], args[2]);
        printf("result %ld\n", result);
        return result == -2 ? 2 : 0;
    }
    if (!lstrcmpW(command, L"flood")) {
        // Every kind of broken request in turn; prints how the player answered.
        unsigned long n = Number(args[0]);
        unsigned long answers[3] = {0, 0, 0};  // failed or timed out, 0, 1
        int kinds = sizeof BROKEN_KINDS / sizeof BROKEN_KINDS[0];
        for (unsigned long i = 0; i < n; i++) {
            long result = SendBroken(window, BROKEN_KINDS[i % kinds], args[1], args[2]);
            answers[result == 0 ? 1 : result == 1 ? 2 : 0]++;
        }
        printf("failed %lu refused %lu taken %lu\n", answers[0], answers[1], answers[2]);
        return 0;
    }
    return Usage();
}
