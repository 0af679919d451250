// The notification-area icon. Constructed on the stack for one request;
// construction registers "TaskbarCreated".
#pragma once
#include "app/Object.h"
#include <shellapi.h>

extern UINT taskbarCreatedMessage;

UINT const NOTIFYICONDATA_SIZE = 152;  // first version of NOTIFYICONDATAW: 64-unit tip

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
