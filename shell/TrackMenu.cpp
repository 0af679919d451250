// The track menu: up to menuTracks items around the current track, built anew
// each time it opens, the current track bold and checked.
#include "shell/TrackMenu.h"
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "shell/MainMenu.h"

bool TrackMenu::ComputeRange(int n, int c, int m, int* first, int* last)
{
    if (n <= 0 || m <= 0)
        return false;
    // WM_COMMAND carries 16 bits of the id, so only the first 65,024 tracks
    // have a command. The range is chosen among those, so that it ends where
    // the ids do and still holds the current track; a current track past
    // them cannot be listed at all.
    int const listable = (int)(0xFFFF - IDM_TRACKBASE + 1);
    if (c >= listable)
        return false;
    if (n > listable)
        n = listable;
    int half = m / 2;
    if (n <= m) {
        *first = 0;
        *last = n - 1;
    } else if (c <= half) {
        *first = 0;
        *last = m - 1;
    } else if (n - c > half) {
        *first = c - half;
        *last = c - half + m - 1;
    } else {
        *first = n - m;
        *last = n - 1;
    }
    return true;
}

void TrackMenu::Show(const POINT* at)
{
    Playlist& playlist = theApp->playlist;
    int first = 0;
    int last = -1;
    if (!ComputeRange(playlist.Count(), playlist.current, playlist.menuTracks, &first, &last))
        return;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    for (int index = first; index <= last; index++)
        AppendItem(menu, index);
    // Items that could not be made are left out; an empty popup is not shown.
    if (GetMenuItemCount(menu) > 0)
        TrackTrayPopup(menu, at);
    DestroyMenu(menu);
}

void TrackMenu::AppendItem(HMENU menu, int index)
{
    Playlist& playlist = theApp->playlist;
    Track* track = playlist.TrackAt(index);
    // WM_COMMAND carries 16 bits of the id: a larger one would arrive as
    // another command, possibly one of the main menu's.
    if (!track || IDM_TRACKBASE + (UINT)index > 0xFFFF)
        return;
    wchar_t* name = FileNamePart(DuplicateString(track->path));
    wchar_t number[16];
    wsprintfW(number, L"%d", index + 1);
    wchar_t* text = AllocString(lstrlenW(number) + 1 + (name ? lstrlenW(name) : 0) + 1);
    if (text) {
        lstrcpyW(text, number);
        lstrcatW(text, L"\t");
        if (name)
            lstrcatW(text, name);

        MENUITEMINFOW item;
        ZeroMemory(&item, sizeof(item));
        item.cbSize = sizeof(MENUITEMINFOW);
        item.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING;
        item.fState = index == playlist.current ? (MFS_DEFAULT | MFS_CHECKED) : 0;
        item.wID = IDM_TRACKBASE + (UINT)index;
        item.dwTypeData = text;
        // The menu keeps its own copy of the text.
        InsertMenuItemW(menu, (UINT)GetMenuItemCount(menu), TRUE, &item);
    }
    FreeAll(2, text, name);
}
