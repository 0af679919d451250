// The position bar: a child window of its own class, painted here. It holds no timer: the
// playlist window asks it to update a few times a second while it is shown, and never while it
// is hidden or minimised. A drag shows where it would go and seeks once, when the button is let go.
#include "module/PositionBar.h"
#include <windowsx.h>

// WindowProc finds the object stored with the window and hands it each message through Dispatch.
// Mouse input changes dragging, dragMs or remaining, while Update takes position and length from
// the player; either way Changed renews the window text and asks for a repaint. Paint works from
// those fields alone, with dragMs standing in for position during a drag. Painting and hit testing
// both start from Groove, so a click lands where the fill is drawn. Register has to succeed before
// Create, and the font and the link must outlive the window, as only their pointers are kept.
static wchar_t const BAR_CLASS[] = L"KivPositionBar";

bool PositionBar::Register(HINSTANCE instance) {
    WNDCLASSEXW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.lpfnWndProc = WindowProc;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = BAR_CLASS;
    if (RegisterClassExW(&info)) return true;
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Left from an earlier load of the module at the same address; its procedure may be gone.
    UnregisterClassW(BAR_CLASS, instance);
    // Windows refuses to unregister a class that still has windows; this second attempt then fails
    // as well and the caller gets false.
    return RegisterClassExW(&info) != 0;
}

void PositionBar::Unregister(HINSTANCE instance) {
    UnregisterClassW(BAR_CLASS, instance);
}

bool PositionBar::Create(HWND parent, int id, HINSTANCE instance, HFONT barFont, HostLink* link) {
    host = link;
    font = barFont;
    // Set before the window is made, because its first messages arrive while CreateWindowExW is
    // still running. dragMs needs no value, as it is read only during a drag.
    position = length = 0;
    remaining = dragging = false;
    window = CreateWindowExW(0, BAR_CLASS, L"0:00 / 0:00", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    return window != nullptr;
}

void PositionBar::SetFont(HFONT barFont) {
    font = barFont;
    if (window) InvalidateRect(window, nullptr, TRUE);
}

void PositionBar::Update() {
    if (!window) return;
    int now = host->PositionMs(), total = host->LengthMs();
    if (now == position && total == length) return;
    position = now;
    length = total;
    Changed();
}

// The time is also the window's text, for screen readers and anyone else who asks.
void PositionBar::Changed() {
    // The longest int in milliseconds gives "-596:31:23 / 596:31:23", 22 units, so 48 leave ample
    // room.
    wchar_t text[48];
    TimeText(text);
    SetWindowTextW(window, text);
    // No erase is asked for: Paint fills the whole client area itself, and erasing first would
    // flicker.
    InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK PositionBar::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    PositionBar* self;
    if (message == WM_NCCREATE) {
        self = static_cast<PositionBar*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // CreateWindowExW has not returned yet, but Dispatch already needs the handle for the
        // messages that follow.
        self->window = hwnd;
    } else {
        self = reinterpret_cast<PositionBar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Dispatch(message, wParam, lParam);
}

LRESULT PositionBar::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc) Paint(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: {
        int x = GET_X_LPARAM(lParam);
        RECT groove = Groove();
        // Everything right of the groove counts as the time, the gap before it included, and can
        // be clicked even when no length is known.
        if (x >= groove.right) {
            remaining = !remaining;
            Changed();
        } else if (length > 0) {
            dragging = true;
            dragMs = MsAt(x);
            SetCapture(window);
            Changed();
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (dragging) {
            dragMs = MsAt(GET_X_LPARAM(lParam));
            Changed();
        }
        return 0;
    case WM_LBUTTONUP:
        if (dragging) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case
            // would otherwise take this for a drag that was broken off.
            dragging = false;
            int target = MsAt(GET_X_LPARAM(lParam));
            ReleaseCapture();
            host->SeekTo(target);
            Update();
            // Update repaints only when the player reports new numbers; without this call the
            // dragged time could stay on show.
            Changed();
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (dragging && reinterpret_cast<HWND>(lParam) != window) {
            dragging = false;  // taken away (a menu, another window): no seek
            Changed();
        }
        return 0;
    case WM_NCDESTROY: window = nullptr; break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// "1:23 / 4:56", "-3:33 / 4:56" for what is left, with hours from an hour on.
static wchar_t* PutTime(wchar_t* out, int ms, bool hours) {
    // Part seconds are dropped: 83999 ms becomes 83 s, "1:23".
    int seconds = ms / 1000;
    if (hours) return out + wsprintfW(out, L"%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return out + wsprintfW(out, L"%d:%02d", seconds / 60, seconds % 60);
}

void PositionBar::TimeText(wchar_t* text) const {
    int shown = dragging ? dragMs : position;
    // Keeps the remaining time from going below zero when the position runs past the length.
    if (shown > length) shown = length;
    // The length alone decides, so both times have the same form: 83 s into a track of one hour is
    // "0:01:23 / 1:00:00".
    bool hours = length >= 3600000;
    wchar_t* at = text;
    if (remaining) {
        *at++ = L'-';
        at = PutTime(at, length - shown, hours);
    } else {
        at = PutTime(at, shown, hours);
    }
    lstrcpyW(at, L" / ");
    PutTime(at + 3, length, hours);
}

int PositionBar::TimeWidth() const {
    HDC dc = GetDC(window);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {0, 0};
    // Wide enough for the longest text of this length, so the groove does not jump.
    wchar_t const* widest = length >= 3600000 ? L"-00:00:00 / 00:00:00" : L"-000:00 / 000:00";
    GetTextExtentPoint32W(dc, widest, lstrlenW(widest), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

RECT PositionBar::Groove() const {
    RECT client;
    GetClientRect(window, &client);
    int height = client.bottom - client.top;
    // In a client area of 300 by 24 with a text width of 100, the groove runs from 2 to 188 across
    // and from 8 to 16 down.
    RECT groove = {client.left + 2, client.top + height / 3, client.right - TimeWidth() - height / 2,
                   client.bottom - height / 3};
    if (groove.right < groove.left) groove.right = groove.left;
    return groove;
}

int PositionBar::MsAt(int x) const {
    RECT groove = Groove();
    int width = groove.right - groove.left;
    if (width <= 0 || length <= 0) return 0;
    if (x <= groove.left) return 0;
    if (x >= groove.right) return length;
    // MulDiv multiplies in 64 bits; an hour in ms times 600 pixels is already too much for an int.
    // With a groove from 2 to 188 and a length of 296000, x = 95 gives 93 * 296000 / 186 = 148000.
    return MulDiv(x - groove.left, length, width);
}

void PositionBar::Paint(HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT groove = Groove();
    DrawEdge(dc, &groove, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    int shown = dragging ? dragMs : position;
    if (length > 0 && shown > 0) {
        RECT done = groove;
        int width = groove.right - groove.left;
        done.right = groove.left + (shown >= length ? width : MulDiv(shown, width, length));
        FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    wchar_t text[48];
    TimeText(text);
    RECT area = client;
    // Asked for again because DrawEdge with BF_ADJUST has shrunk the local groove to the inside of
    // its border.
    area.left = Groove().right;
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, text, -1, &area, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}
