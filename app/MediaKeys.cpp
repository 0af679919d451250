// The media keys: registration on the main window at start-up, and the
// handlers of WM_HOTKEY and WM_APPCOMMAND, which give the main menu's commands.
#include "app/MediaKeys.h"
#include "app/App.h"
#include "app/Messages.h"

namespace {

// The hot key ids are the virtual keys themselves: they lie below 0xC000, the
// range an application may use.
UINT const mediaKeys[] = {VK_MEDIA_PLAY_PAUSE, VK_MEDIA_STOP, VK_MEDIA_NEXT_TRACK, VK_MEDIA_PREV_TRACK};
int const mediaKeyCount = sizeof(mediaKeys) / sizeof(mediaKeys[0]);
// MOD_NOREPEAT (Windows 7 and later): a key held down gives one WM_HOTKEY, not one per
// repeat, so Play/Pause does not flicker. Not every set of headers defines it.
UINT const modNoRepeat = 0x4000;

// While a track plays the toggle pauses it; paused or stopped, it plays, by
// the Play command's rules for each play mode.
UINT PlayPauseCommand()
{
    DWORD active = theApp->bass.ChannelIsActive(theApp->player.channel);
    return active == BASS_ACTIVE_PLAYING || active == BASS_ACTIVE_STALLED ? IDM_PAUSE : IDM_PLAY;
}

}  // namespace

MediaKeys::MediaKeys() : enabled(true), registered(0), shellHookMessage(0) {}

void MediaKeys::Register(HWND window)
{
    if (!enabled)
        return;
    // A key that another program registered first fails here with
    // ERROR_HOTKEY_ALREADY_REGISTERED; the player starts without it, unannounced.
    for (int i = 0; i < mediaKeyCount; i++) {
        if (RegisterHotKey(window, (int)mediaKeys[i], modNoRepeat, mediaKeys[i]))
            registered |= 1u << i;
    }
    if (RegisterShellHookWindow(window))
        shellHookMessage = RegisterWindowMessageW(L"SHELLHOOK");
}

void MediaKeys::Unregister(HWND window)
{
    for (int i = 0; i < mediaKeyCount; i++) {
        if (registered & (1u << i))
            UnregisterHotKey(window, (int)mediaKeys[i]);
    }
    registered = 0;
    if (shellHookMessage)
        DeregisterShellHookWindow(window);
    shellHookMessage = 0;
}

UINT MediaKeys::CommandForHotKey(WPARAM id) const
{
    if (!enabled)
        return 0;
    switch (id) {
    case VK_MEDIA_PLAY_PAUSE: return PlayPauseCommand();
    case VK_MEDIA_STOP: return IDM_STOP;
    case VK_MEDIA_NEXT_TRACK: return IDM_NEXT;
    case VK_MEDIA_PREV_TRACK: return IDM_PREV;
    }
    return 0;
}

UINT MediaKeys::CommandForAppCommand(int command, bool* ours) const
{
    *ours = enabled;
    if (!enabled)
        return 0;
    switch (command) {
    case APPCOMMAND_MEDIA_PLAY_PAUSE: return PlayPauseCommand();
    case APPCOMMAND_MEDIA_STOP: return IDM_STOP;
    case APPCOMMAND_MEDIA_NEXTTRACK: return IDM_NEXT;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK: return IDM_PREV;
    // Play and Pause without the toggle: each only where it changes something,
    // so Play does not start a playing track again from its beginning.
    case APPCOMMAND_MEDIA_PLAY: return PlayPauseCommand() == IDM_PLAY ? IDM_PLAY : 0;
    case APPCOMMAND_MEDIA_PAUSE: return PlayPauseCommand() == IDM_PAUSE ? IDM_PAUSE : 0;
    }
    *ours = false;
    return 0;
}

LRESULT App::OnHotKey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UINT command = mediaKeys.CommandForHotKey(wParam);
    if (command)
        return OnCommand(hwnd, command, 0);
    return DefWindowProcW(hwnd, WM_HOTKEY, wParam, lParam);
}

// Answered TRUE when it is ours, so that it goes no further.
LRESULT App::OnAppCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    bool ours = false;
    UINT command = mediaKeys.CommandForAppCommand(GET_APPCOMMAND_LPARAM(lParam), &ours);
    if (!ours)
        return DefWindowProcW(hwnd, WM_APPCOMMAND, wParam, lParam);
    if (command)
        OnCommand(hwnd, command, 0);
    return TRUE;
}

// A command that the program in front left unhandled.
LRESULT App::OnShellHook(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    bool ours = false;
    UINT command = wParam == HSHELL_APPCOMMAND
        ? mediaKeys.CommandForAppCommand(GET_APPCOMMAND_LPARAM(lParam), &ours) : 0;
    if (!ours)
        return DefWindowProcW(hwnd, mediaKeys.shellHookMessage, wParam, lParam);
    if (command)
        OnCommand(hwnd, command, 0);
    return TRUE;
}
