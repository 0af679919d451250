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

    // When the icon is there already (after a display or DPI change), gives it
    // the image for the new size and leaves its tip.
    BOOL Add(HWND window);
    // The icon image at the notification area's small icon size for the DPI (0:
    // the DPI of the monitor the taskbar is on); the caller destroys it.
    HICON LoadForDpi(UINT dpi) const;
    void SetTip(HWND window, const wchar_t* text);
    void Remove(HWND window);

    // Fills a request from zero; tip may be null. Exposed for the tests.
    void Fill(NOTIFYICONDATAW* data, HWND window, UINT flags, const wchar_t* tip) const;
};
