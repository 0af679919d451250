// The position bar of the playlist window: how far the current track has played, as a groove
// that fills up and as the elapsed and total time beside it (the remaining time instead, for as
// long as the user wants it, after a click on the time). A click or a drag on the groove seeks.
#pragma once
#include <windows.h>
#include "module/HostLink.h"

class PositionBar {
public:
    HWND window;

    static bool Register(HINSTANCE instance);
    static void Unregister(HINSTANCE instance);
    bool Create(HWND parent, int id, HINSTANCE instance, HFONT font, HostLink* host);
    void SetFont(HFONT font);
    // Asks the player where the track is and repaints when that changed.
    void Update();
    int Height(int lineHeight) const { return lineHeight * 3 / 2; }

private:
    HostLink* host;
    HFONT font;
    int position, length;  // milliseconds, as the player last said
    bool remaining;        // the time shows what is left
    bool dragging;
    int dragMs;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc);
    void Changed();
    void TimeText(wchar_t* text) const;
    int TimeWidth() const;
    RECT Groove() const;
    int MsAt(int x) const;
};
