// The main menu from the resource MAINMENU, and the way both popups are shown.
#pragma once
#include <windows.h>

void ShowMainMenu();
// Shows popup at the cursor, owned by the main window; destroys nothing.
void TrackPopupAtCursor(HMENU popup);
