// The main window's message routing: one line per message, the work in the handlers.
#include "app/App.h"
#include "app/Messages.h"
#include "app/CommandLine.h"
#include "extension/EditRequests.h"
#include "extension/HostRequests.h"
#include "playback/Navigation.h"
#include "playlist/PlaylistFile.h"
#include "settings/Settings.h"
#include "shell/MainMenu.h"
#include "shell/TrayIcon.h"

LRESULT App::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        window = hwnd;
        break;
    case WM_CREATE: return OnCreate(hwnd, wParam, lParam);
    case WM_DESTROY: return OnDestroy(hwnd, wParam, lParam);
    case WM_CLOSE: return OnClose(hwnd, wParam, lParam);
    case WM_ENDSESSION: return OnEndSession(hwnd, wParam, lParam);
    case WM_COMMAND: return OnCommand(hwnd, wParam, lParam);
    case WM_TIMER: return OnTimer(hwnd, wParam, lParam);
    case WM_TRAYNOTIFY: return OnTrayNotify(hwnd, wParam, lParam);
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE: {
        // The monitor's scale or the screen changed: the icon at the new size.
        TrayIcon icon;
        icon.Add(hwnd);
        break;
    }
    case WM_HOTKEY: return OnHotKey(hwnd, wParam, lParam);
    case WM_APPCOMMAND: return OnAppCommand(hwnd, wParam, lParam);
    case WM_COPYDATA: return OnCopyData((const COPYDATASTRUCT*)lParam);
    case WM_TRACKEND: OnTrackEnd((DWORD)wParam); return 0;
    case WM_TRACKHEARD: OnTrackHeard((DWORD)wParam); return 0;
    case HOST_GETAUDIOMODULE: return (LRESULT)bass.module;
    case HOST_GETCURRENT: return wParam == 1 ? playlist.current : -1;
    case HOST_GETTRACK: return OnGetTrack((TrackInfoRequest*)lParam);
    case HOST_GETCOUNT: return playlist.Count();
    case HOST_INSERTFILE: return OnInsertFile((int)wParam, (const wchar_t*)lParam);
    case HOST_INSERTFOLDER: return OnInsertFolder((int)wParam, (const wchar_t*)lParam);
    case HOST_SAVEPLAYLIST: return OnSavePlaylist();
    case HOST_ISMODIFIED: return playlist.modified ? 1 : 0;
    case HOST_GETUNLOADEDCOUNT: return playlist.UnloadedCount();
    case HOST_GETALLOWEXT: return OnGetAllowExt(wParam, (wchar_t*)lParam);
    case HOST_SETORDER: return OnSetOrder(wParam, (const int*)lParam);
    case HOST_RESTORETRACKS: return OnRestoreTracks(wParam, (const TrackRestoreRequest*)lParam);
    case HOST_GETPATHS: return OnGetPaths((int)wParam, (TrackPathsRequest*)lParam);
    case HOST_DROPUNLOADED: return OnDropUnloaded(wParam, lParam);
    case HOST_RESTOREREMOVED: return OnRestoreRemoved(wParam, lParam);
    case HOST_GETPOSITION: return player.PositionMs();
    case HOST_GETLENGTH: return player.LengthMs();
    case HOST_SETPOSITION: return player.SeekMs((int)wParam) ? 1 : 0;
    default:
        // Registered message numbers lie above every fixed number above.
        if (mediaKeys.shellHookMessage && message == mediaKeys.shellHookMessage)
            return OnShellHook(hwnd, wParam, lParam);
        if (taskbarCreatedMessage && message == taskbarCreatedMessage) {
            TrayIcon icon;
            icon.Add(hwnd);
        }
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT App::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    TrayIcon icon;
    icon.Add(hwnd);
    LoadSettings();
    if (player.initType == 0)
        bass.Ensure();
    LoadStartupPlaylist();
    ApplySavedPosition();
    mediaKeys.Register(hwnd);
    started = true;
    return DefWindowProcW(hwnd, WM_CREATE, wParam, lParam);
}

bool App::DeferUntilStarted(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (started && !runningDeferred)
        return false;
    int before = deferred.count;
    deferred.Push((int)message);
    deferred.Push((int)wParam);
    deferred.Push((int)lParam);
    // Out of memory the message is dropped whole; running it now would act
    // on a list that is not loaded yet.
    while (deferred.count > before && deferred.count < before + 3)
        deferred.RemoveAt(deferred.count - 1);
    return true;
}

void App::RunDeferred()
{
    if (runningDeferred)
        return;
    runningDeferred = true;
    // Messages sent while one of these runs join the end of the queue.
    while (deferred.count >= 3 && IsWindow(window)) {
        UINT message = (UINT)deferred.At(0);
        WPARAM wParam = (WPARAM)(UINT)deferred.At(1);
        LPARAM lParam = (LPARAM)deferred.At(2);
        for (int i = 0; i < 3; i++)
            deferred.RemoveAt(0);
        if (message == WM_CLOSE)
            RunClose(window, wParam, lParam);
        else
            RunCommand(window, wParam, lParam);
    }
    deferred.Clear();
    runningDeferred = false;
}

LRESULT App::OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (DeferUntilStarted(WM_CLOSE, wParam, lParam))
        return 0;
    return RunClose(hwnd, wParam, lParam);
}

LRESULT App::RunClose(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    SavePosition();
    AutoSavePlaylist();
    return DefWindowProcW(hwnd, WM_CLOSE, wParam, lParam);
}

LRESULT App::OnEndSession(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Before start-up is over the files still hold what was loaded last:
    // writing the half-made state would lose it.
    if (started) {
        SavePosition();
        AutoSavePlaylist();
    }
    return DefWindowProcW(hwnd, WM_ENDSESSION, wParam, lParam);
}

LRESULT App::OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    TrayIcon icon;
    icon.Remove(hwnd);
    mediaKeys.Unregister(hwnd);
    return DefWindowProcW(hwnd, WM_DESTROY, wParam, lParam);
}

LRESULT App::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (DeferUntilStarted(WM_COMMAND, wParam, lParam))
        return 0;
    return RunCommand(hwnd, wParam, lParam);
}

LRESULT App::RunCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    switch (id) {
    case IDM_SHOWWINDOW: return ShowModuleWindow();
    case IDM_PREV: PlayPrevious(); return 0;
    case IDM_PLAY: PlayCommand(); return 0;
    case IDM_PAUSE: player.Pause(); return 0;
    case IDM_STOP: player.Stop(); return 0;
    case IDM_NEXT: PlayNext(); return 0;
    case IDM_EXIT: PostMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
    default:
        if (id >= IDM_TRACKBASE)
            OnTrackCommand((int)(id - IDM_TRACKBASE));
        break;
    }
    return DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
}

void App::OnTrackCommand(int index)
{
    if (playlist.Count() <= 0)
        playlist.current = -1;
    else if (index < playlist.Count())
        playlist.current = index;
    player.PlayCurrent();
}

LRESULT App::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam == IDT_BALLOON) {
        KillTimer(hwnd, IDT_BALLOON);
        balloon.Hide(hwnd);
    } else if (wParam == IDT_TRACKHEARD) {
        // The start sync has not come within the time any tail takes: the track counts as heard.
        KillTimer(hwnd, IDT_TRACKHEARD);
        OnTrackHeard(player.startSync);
        return 0;
    }
    return DefWindowProcW(hwnd, WM_TIMER, wParam, lParam);
}

LRESULT App::OnTrayNotify(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // In the first form lParam is the mouse message itself. Version 4 puts the
    // icon id in the high word and the icon's anchor point in wParam, and
    // sends NIN_SELECT after each left release and WM_CONTEXTMENU after each
    // right release besides the button messages, and only those for the
    // keyboard (NIN_KEYSELECT for Enter, which Windows may send twice: the
    // second arrives inside the open menu's loop and is dropped there). So in
    // that form only those open the menus, once per click or key, at the icon.
    bool version4 = HIWORD(lParam) != 0;
    POINT anchor = {(short)LOWORD(wParam), (short)HIWORD(wParam)};
    const POINT* at = version4 ? &anchor : 0;
    switch (LOWORD(lParam)) {
    case WM_LBUTTONUP:
        if (version4)
            break;
        // fall through
    case NIN_SELECT:
    case NIN_KEYSELECT: trackMenu.Show(at); return 0;
    case WM_RBUTTONUP:
        if (version4)
            break;
        // fall through
    case WM_CONTEXTMENU: ShowMainMenu(at); return 0;
    case WM_LBUTTONDBLCLK: PlayNext(); return 0;
    }
    return DefWindowProcW(hwnd, WM_TRAYNOTIFY, wParam, lParam);
}
