// Gives the playlist window dialog-style keys (Tab, Enter, Esc, mnemonics) and
// its shortcuts. The message loop belongs to the player, so a hook on the
// thread's message queue is where our keys can be seen before they are dispatched.
#pragma once
#include <windows.h>

class KeyboardHook {
public:
    // textAccelerators serve keys typed into an edit box, where Delete, Ctrl+Z
    // and the others belong to the text.
    static bool Install(HWND window, HACCEL accelerators, HACCEL textAccelerators);
    static void Remove();
};
