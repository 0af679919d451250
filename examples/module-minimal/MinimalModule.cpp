// A minimal extension module for Kiv: a small window that lists the playlist's
// tracks by file name and selects the one playing. It shows the whole contract
// in one file: the export the player calls (DllWndProc), the notices it passes
// (PLUGIN_*) and the requests a module sends back (HOST_GETCOUNT, HOST_GETTRACK,
// HOST_GETCURRENT). Build it, copy it as kiv.dll beside kiv.exe, and pick
// "ウィンドウ表示(&V)" in the tray menu.
#include <windows.h>

// Calls the player makes into DllWndProc.
static UINT const PLUGIN_ATTACH = 0x8100;        // answer nonzero to stay loaded
static UINT const PLUGIN_DETACH = 0x8101;
static UINT const PLUGIN_SHOW = 0x8102;          // the user picked the show-window command
static UINT const PLUGIN_TRACKSTARTED = 0x8103;  // wParam: index of the track now heard

// Requests sent to the host window; the answer is SendMessageW's result.
static UINT const HOST_GETCURRENT = 0x8203;      // wParam must be 1; -1 for none
static UINT const HOST_GETTRACK = 0x8204;        // lParam: TrackInfoRequest*
static UINT const HOST_GETCOUNT = 0x8205;

// The record of HOST_GETTRACK: 16 bytes, as the 32-bit player reads it.
struct TrackInfoRequest {
    int index;           // in: the track asked for
    wchar_t* text;       // in: buffer for the path; null asks for its length
    int textLength;      // in: buffer units; out when text is null: length + 1
    DWORD isCurrent;     // out: 1 for the current track
};
static_assert(sizeof(void*) != 4 || sizeof(TrackInfoRequest) == 16, "the host reads 16 bytes");

static wchar_t const WINDOW_CLASS[] = L"KivMinimalTracks";
static HINSTANCE instance;
static HWND host;     // the player's hidden main window, where requests go
static HWND window;   // ours, made at the first PLUGIN_SHOW
static HWND list;

// The track's path through the two-step request: its length, then the text.
// Null when the host says no (the playlist changed meanwhile, say).
static wchar_t* TrackPath(int index) {
    TrackInfoRequest ask = {index, 0, 0, 0};
    if (!SendMessageW(host, HOST_GETTRACK, 0, (LPARAM)&ask)) return 0;
    if (ask.textLength < 1 || ask.textLength > 32768) return 0;
    wchar_t* text = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                        (ask.textLength + 1) * sizeof(wchar_t));
    if (!text) return 0;
    TrackInfoRequest fill = {index, text, ask.textLength, 0};
    if (!SendMessageW(host, HOST_GETTRACK, 0, (LPARAM)&fill)) {
        HeapFree(GetProcessHeap(), 0, text);
        return 0;
    }
    return text;
}

static void SelectCurrent() {
    LRESULT current = SendMessageW(host, HOST_GETCURRENT, 1, 0);
    SendMessageW(list, LB_SETCURSEL, (WPARAM)current, 0);  // -1 selects nothing
}

static void Refill() {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    LRESULT count = SendMessageW(host, HOST_GETCOUNT, 0, 0);
    for (int i = 0; i < count && i < 100000; i++) {
        wchar_t* path = TrackPath(i);
        if (!path) break;
        const wchar_t* name = path;
        for (const wchar_t* at = path; *at; at++)
            if (*at == L'\\') name = at + 1;
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name);
        HeapFree(GetProcessHeap(), 0, path);
    }
    SelectCurrent();
}

static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_CLOSE:  // closing only hides: the player goes on
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static bool MakeWindow() {
    WNDCLASSEXW type = {};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(0, IDC_ARROW);
    type.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    type.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassExW(&type)) return false;
    // Made on the player's main thread, during PLUGIN_SHOW: its requests then run
    // at once, nested in the player's own handling, and never wait.
    window = CreateWindowExW(0, WINDOW_CLASS, L"Kiv - Tracks", WS_OVERLAPPEDWINDOW,
                             CW_USEDEFAULT, CW_USEDEFAULT, 320, 360, 0, 0, instance, 0);
    list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", 0,
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0,
                           window, 0, instance, 0);
    return window && list;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        instance = self;
        DisableThreadLibraryCalls(self);
    }
    return TRUE;
}

// The one export the player looks up, by this name, before every call.
extern "C" LRESULT CALLBACK DllWndProc(HWND hostWindow, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case PLUGIN_ATTACH:
        host = hostWindow;
        return 1;
    case PLUGIN_SHOW:
        if (!window && !MakeWindow()) return 0;
        Refill();
        ShowWindow(window, SW_SHOWNORMAL);
        SetForegroundWindow(window);
        return 0;
    case PLUGIN_TRACKSTARTED:
        if (window) SelectCurrent();
        return 0;
    case PLUGIN_DETACH:
        if (window) DestroyWindow(window);
        UnregisterClassW(WINDOW_CLASS, instance);
        window = list = 0;
        return 0;
    }
    return 0;
}
