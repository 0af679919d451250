// The main menu, loaded from the resource MAINMENU on every use.
#include "shell/MainMenu.h"
#include "app/App.h"
#include "res/resource.h"

void TrackPopupAtCursor(HMENU popup)
{
    // The tray icon's notices keep arriving inside a popup's modal loop (the
    // release that ends a double click, another right click). Windows refuses
    // a second popup there; Wine would stack one. So one is open at a time.
    static bool open = false;
    if (open)
        return;
    open = true;
    POINT cursor;
    GetCursorPos(&cursor);
    // Our window must be foreground before TrackPopupMenuEx, or the menu
    // does not close when the user clicks elsewhere.
    SetForegroundWindow(theApp->window);
    TrackPopupMenuEx(popup, 0, cursor.x, cursor.y, theApp->window, 0);
    open = false;
}

void ShowMainMenu()
{
    HMENU menu = LoadMenuW(GetModuleHandleW(0), IDR_MAINMENU);
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup)
        TrackPopupAtCursor(popup);
    DestroyMenu(menu);
}
