// The main menu from the resource MAINMENU, and the way both popups are shown.
#pragma once
#include <windows.h>

// at: where the popup's top-left corner goes, in screen pixels; null for the
// cursor.
void ShowMainMenu(const POINT* at = 0);
// Shows popup at the point (the cursor when null), owned by the main window,
// unless a popup is already open; destroys nothing.
void TrackTrayPopup(HMENU popup, const POINT* at);
