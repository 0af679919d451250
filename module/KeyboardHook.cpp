// A WH_GETMESSAGE hook on the window's thread that runs our keyboard messages
// through TranslateAcceleratorW and IsDialogMessageW, as a dialog's own loop would.
#include "module/KeyboardHook.h"
#include <string.h>

static HHOOK hook;
static HWND hookWindow;
static HACCEL hookAccelerators;
static HACCEL hookTextAccelerators;

static bool IsEditBox(HWND window) {
    wchar_t name[16];
    return GetClassNameW(window, name, 16) && !lstrcmpiW(name, L"Edit");
}

// A menu's own loop takes its keys too, and those must stay the menu's.
static bool InMenu() {
    GUITHREADINFO gui;
    memset(&gui, 0, sizeof(gui));
    gui.cbSize = sizeof(gui);
    return GetGUIThreadInfo(GetCurrentThreadId(), &gui) &&
           (gui.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE));
}

static LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam) {
    // PM_NOREMOVE peeks see the same message again later; act only when it is taken.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && hookWindow && !InMenu() &&
            (msg->hwnd == hookWindow || IsChild(hookWindow, msg->hwnd))) {
            HACCEL table = IsEditBox(msg->hwnd) ? hookTextAccelerators : hookAccelerators;
            bool accelerator = table && TranslateAcceleratorW(hookWindow, table, msg);
            // The key of an Alt+key accelerator still goes on to the window:
            // the default window procedure opens the menu bar when Alt is let
            // go after no other system key, and Wine's knows that only from
            // the keys it is given. Nothing else acts on a system key down.
            bool seekKey = !accelerator && msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT);
            bool handled = (accelerator && msg->message != WM_SYSKEYDOWN) ||
                           (seekKey && SendMessageW(hookWindow, WM_SEEKKEY, msg->wParam, reinterpret_cast<LPARAM>(msg->hwnd))) ||
                           IsDialogMessageW(hookWindow, msg);
            // The message has been handled here; the player's loop gets a null message instead.
            if (handled) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
            }
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

bool KeyboardHook::Install(HWND window, HACCEL accelerators, HACCEL textAccelerators) {
    Remove();
    hook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, GetCurrentThreadId());
    if (!hook) return false;
    hookWindow = window;
    hookAccelerators = accelerators;
    hookTextAccelerators = textAccelerators;
    return true;
}

void KeyboardHook::Remove() {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
    hookWindow = nullptr;
    hookAccelerators = nullptr;
    hookTextAccelerators = nullptr;
}
