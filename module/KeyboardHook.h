// Gives the playlist window dialog-style keys (Tab, Enter, Esc, mnemonics) and
// its shortcuts. The message loop belongs to the player, so a hook on the
// thread's message queue is where our keys can be seen before they are dispatched.
#pragma once
#include <windows.h>

class KeyboardHook {
public:
    static bool Install(HWND window, HACCEL accelerators);
    static void Remove();
};
