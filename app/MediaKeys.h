// The keyboard's media keys (Play/Pause, Stop, Next, Previous) as the main
// menu's commands, from whatever program is in front: hot keys registered on
// the main window, and WM_APPCOMMAND where a keyboard driver sends that
// instead. A driver sends it to the window in front; what that program leaves
// unhandled goes to the shell hook, so the main window also listens there.
#pragma once
#include "app/Object.h"

class MediaKeys : public Object {
public:
    MediaKeys();

    bool enabled;    // [Config] MediaKeys; off leaves the keys to other programs
    UINT registered; // one bit per key of the table that this window holds
    UINT shellHookMessage;  // "SHELLHOOK" while the window is a shell hook window, else 0

    // Takes each key that no other program holds; a key held elsewhere stays with it.
    void Register(HWND window);
    void Unregister(HWND window);
    // The menu command for a hot key id or an application command, 0 for none
    // (Play/Pause asks the player which of Play and Pause it is now). ours tells
    // whether the application command is one of the media keys', which Play
    // while playing and Pause while not playing are too, with nothing to do.
    UINT CommandForHotKey(WPARAM id) const;
    UINT CommandForAppCommand(int command, bool* ours) const;
};
