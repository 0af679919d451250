// The main menu, loaded from the resource MAINMENU, in the chosen language, on
// every use.
#include "shell/MainMenu.h"
#include "app/App.h"
#include "shell/Language.h"

void TrackTrayPopup(HMENU popup, const POINT* at)
{
    // The tray icon's notices keep arriving inside a popup's modal loop (the
    // release that ends a double click, another right click). Windows refuses
    // a second popup there; Wine would stack one. So one is open at a time.
    static bool open = false;
    if (open)
        return;
    open = true;
    POINT point;
    if (at)
        point = *at;
    else
        GetCursorPos(&point);
    // A notification icon's menu closes when the user clicks elsewhere only
    // if our window was foreground when it opened and gets a message right
    // after it closed (Microsoft's "Menus for Notification Icons Do Not Work
    // Correctly"); the posted WM_NULL is that message, and does nothing.
    SetForegroundWindow(theApp->window);
    TrackPopupMenuEx(popup, 0, point.x, point.y, theApp->window, 0);
    PostMessageW(theApp->window, WM_NULL, 0, 0);
    open = false;
}

void ShowMainMenu(const POINT* at)
{
    HMENU menu = LoadMainMenu();
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup)
        TrackTrayPopup(popup, at);
    DestroyMenu(menu);
}
