// The main menu from the resource MAINMENU, and the way both popups are shown.
#pragma once
#include <windows.h>

void ShowMainMenu();
// Shows popup at the cursor, owned by the main window, unless a popup is
// already open; destroys nothing.
void TrackPopupAtCursor(HMENU popup);
