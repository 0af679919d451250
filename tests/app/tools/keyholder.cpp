// keyholder: a stand-in for another program in front of the player. It shows
// a window that takes the focus, registers the hot keys given on its command
// line first (as another media player would), and writes to its log, one line
// each, what reaches it: the result of each registration, WM_HOTKEY, the key
// messages of the media keys and WM_APPCOMMAND. It ends at WM_CLOSE.
//   keyholder.exe LOG [norepeat] [VK ...]      VK in hex or decimal, e.g. 0xB2
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

FILE* logFile;

void Log(const char* format, unsigned a, unsigned b)
{
    fprintf(logFile, format, a, b);
    fputc('\n', logFile);
    fflush(logFile);
}

bool IsMediaKey(WPARAM vk)
{
    return vk >= VK_MEDIA_NEXT_TRACK && vk <= VK_MEDIA_PLAY_PAUSE;
}

LRESULT CALLBACK HolderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HOTKEY:
        Log("hotkey 0x%02X 0x%08X", (unsigned)wParam, (unsigned)lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (IsMediaKey(wParam))
            Log(message == WM_KEYDOWN ? "keydown 0x%02X 0x%08X" : "keyup 0x%02X 0x%08X", (unsigned)wParam,
                (unsigned)lParam);
        break;
    case WM_APPCOMMAND:
        Log("appcommand %u 0x%08X", (unsigned)GET_APPCOMMAND_LPARAM(lParam), (unsigned)lParam);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 2;
    logFile = _wfopen(argv[1], L"w");
    if (!logFile)
        return 2;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HolderProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"KivKeyHolder";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"KivKeyHolder", L"Key holder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                  320, 200, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 2;
    SetForegroundWindow(window);
    SetFocus(window);
    UINT modifiers = 0;
    for (int i = 2; i < argc; i++) {
        if (!lstrcmpW(argv[i], L"norepeat")) {
            modifiers = MOD_NOREPEAT;
            continue;
        }
        UINT vk = (UINT)wcstoul(argv[i], nullptr, 0);
        BOOL ok = RegisterHotKey(window, (int)vk, modifiers, vk);
        Log(ok ? "registered 0x%02X ok %u" : "registered 0x%02X failed %u", vk, ok ? 0 : (unsigned)GetLastError());
    }
    Log("ready 0x%08X %u", (unsigned)(UINT_PTR)window, GetCurrentProcessId());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    fclose(logFile);
    return 0;
}
