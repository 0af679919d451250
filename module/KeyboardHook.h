// Gives the playlist window dialog-style keys (Tab, Enter, Esc, mnemonics) and
// its shortcuts. The message loop belongs to the player, so a hook on the
// thread's message queue is where our keys can be seen before they are dispatched.
#pragma once
#include <windows.h>

// Sent to the window for Left and Right (wParam the key, lParam the window that has the focus)
// before anything else sees them; a nonzero answer takes the key.
UINT const WM_SEEKKEY = WM_APP + 4;  // after the window's own (WindowIds.h, MissingFiles.h)

class KeyboardHook {
public:
    // textAccelerators serve keys typed into an edit box, where Delete, Ctrl+Z
    // and the others belong to the text.
    static bool Install(HWND window, HACCEL accelerators, HACCEL textAccelerators);
    static void Remove();
};
