// A WH_GETMESSAGE hook on the window's thread that runs our keyboard messages
// through TranslateAcceleratorW and IsDialogMessageW, as a dialog's own loop would.
#include "module/KeyboardHook.h"

static HHOOK hook;
static HWND hookWindow;
static HACCEL hookAccelerators;

static LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam) {
    // PM_NOREMOVE peeks see the same message again later; act only when it is taken.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && hookWindow &&
            (msg->hwnd == hookWindow || IsChild(hookWindow, msg->hwnd))) {
            bool handled = (hookAccelerators && TranslateAcceleratorW(hookWindow, hookAccelerators, msg)) ||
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

bool KeyboardHook::Install(HWND window, HACCEL accelerators) {
    Remove();
    hook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, GetCurrentThreadId());
    if (!hook) return false;
    hookWindow = window;
    hookAccelerators = accelerators;
    return true;
}

void KeyboardHook::Remove() {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
    hookWindow = nullptr;
    hookAccelerators = nullptr;
}
