// The notification-area icon. Constructed on the stack for one request;
// construction registers "TaskbarCreated".
#pragma once
#include "app/Object.h"
#include <shellapi.h>

extern UINT taskbarCreatedMessage;

// The structure up to and including uVersion and szInfoTitle (Windows 2000's
// size): the smallest that asks for NOTIFYICON_VERSION_4, with a 128-unit tip.
UINT const NOTIFYICONDATA_SIZE = 936;
int const TRAY_TIP_UNITS = 128;

class TrayIcon : public Object {
public:
    TrayIcon();

    int iconId;

    BOOL Add(HWND window);
    void SetTip(HWND window, const wchar_t* text);
    void Remove(HWND window);

    // Fills a request from zero; tip may be null. Exposed for the tests.
    void Fill(NOTIFYICONDATAW* data, HWND window, UINT flags, const wchar_t* tip) const;
};
