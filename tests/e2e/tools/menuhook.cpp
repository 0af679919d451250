// A hook library the probe sets on the player's thread: Windows loads it into
// the player, where it sees each popup menu just before it opens
// (WM_INITMENUPOPUP, sent to the menu's owner) and writes the menu's items to
// "menus.txt" beside the player's executable, one "menu N" line a popup, then
// one "ID|TEXT" line an item ("-" for a separator), in UTF-8. Only the
// player's own process can read its menus: a menu handle of another process
// is not readable under Wine.
#include "HookFile.h"
#include <windows.h>

namespace {

void Append(HANDLE file, const wchar_t* text) {
    char bytes[1024];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof(bytes), nullptr, nullptr);
    DWORD written = 0;
    if (length > 1)
        WriteFile(file, bytes, length - 1, &written, nullptr);
}

void WriteMenu(HMENU menu) {
    HANDLE file = OpenHookFile(L"menus.txt");
    if (file == INVALID_HANDLE_VALUE)
        return;
    int count = GetMenuItemCount(menu);
    wchar_t line[400];
    wsprintfW(line, L"menu %d\n", count);
    Append(file, line);
    for (int i = 0; i < count; i++) {
        wchar_t text[300] = {0};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 300;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info))
            lstrcpyW(line, L"?\n");
        else if (info.fType & MFT_SEPARATOR)
            lstrcpyW(line, L"-\n");
        else
            wsprintfW(line, L"%u|%s\n", info.wID, text);
        Append(file, line);
    }
    CloseHandle(file);
}

}  // namespace

extern "C" LRESULT CALLBACK MenuHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent && sent->message == WM_INITMENUPOPUP)
        WriteMenu(reinterpret_cast<HMENU>(sent->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
