// A hook library the probe sets on the player's thread: Windows loads it into
// the player, where it sees each notice the moment it goes up and writes it to
// "notices.txt" beside the player's executable, one "MS TEXT" line a notice in
// UTF-8 (MS: the performance counter in milliseconds, the same clock in every
// process). A notice may be up for less than 100 ms when the player goes
// straight on to the next track; a watcher that looks at the screen now and
// then misses it whenever a loaded machine keeps that watcher waiting, while
// this runs inside the very call that shows it.
//
// Windows calls a WH_CALLWNDPROCRET hook after SendMessage, once the window
// procedure has handled the message, for every window of the hooked thread;
// so the tooltip has taken its text and shown itself when this runs. Wine
// does the same for a message the thread sends to its own window, loading this
// library into the player for it.
// Out-of-context WinEvents would not do. Windows queues them for the hooking
// thread's message loop, so they arrive after the fact, when the notice may be
// gone, text and all; and Wine 8 raises only EVENT_OBJECT_CREATE for the
// notice's tooltip (no EVENT_OBJECT_SHOW or EVENT_OBJECT_NAMECHANGE), handled
// in the watcher 15 to 60 ms after it was raised on an idle machine.
#include "HookFile.h"
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

namespace {

// The part of TOOLINFOW read here, which every version of the structure has.
UINT const TOOLINFO_TEXT_END = 40;  // cbSize .. lpszText, 32-bit
int const MAX_TEXT = 1024;

bool IsTooltip(HWND window) {
    wchar_t name[32];
    return GetClassNameW(window, name, 32) && !lstrcmpiW(name, TOOLTIPS_CLASSW);
}

void WriteNotice(const wchar_t* text) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    char line[MAX_TEXT * 3 + 64];
    int head = snprintf(line, sizeof line, "%.3f ", now.QuadPart * 1000.0 / frequency.QuadPart);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, line + head, (int)sizeof line - head - 1, nullptr, nullptr);
    if (head <= 0 || bytes <= 0)
        return;
    int end = head + bytes - 1;
    line[end++] = '\n';
    HANDLE file = OpenHookFile(L"notices.txt");
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, end, &written, nullptr);
    CloseHandle(file);
}

// The text a visible notice shows: the tooltip answers WM_GETTEXT with it.
void WriteShown(HWND tip) {
    if (!IsTooltip(tip) || !IsWindowVisible(tip))
        return;
    wchar_t text[MAX_TEXT];
    text[0] = 0;
    SendMessageW(tip, WM_GETTEXT, MAX_TEXT, (LPARAM)text);
    text[MAX_TEXT - 1] = 0;
    WriteNotice(text);
}

// A new text for a tool of a notice already up.
void WriteUpdated(HWND tip, LPARAM param) {
    const TOOLINFOW* info = reinterpret_cast<const TOOLINFOW*>(param);
    if (!info || info->cbSize < TOOLINFO_TEXT_END || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACKW ||
        IS_INTRESOURCE(info->lpszText) || !IsTooltip(tip) || !IsWindowVisible(tip))
        return;
    wchar_t text[MAX_TEXT];
    lstrcpynW(text, info->lpszText, MAX_TEXT);
    WriteNotice(text);
}

}  // namespace

extern "C" LRESULT CALLBACK NoticeHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && sent) {
        if (sent->message == TTM_TRACKACTIVATE && sent->wParam)
            WriteShown(sent->hwnd);
        else if (sent->message == TTM_UPDATETIPTEXTW)
            WriteUpdated(sent->hwnd, sent->lParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
