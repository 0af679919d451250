// The ten-second notice beside the tray: a tracking tooltip placed by the program.
#pragma once
#include "app/Object.h"

HWND FindTrayToolbar();

class Balloon : public Object {
public:
    Balloon();
    ~Balloon();

    HWND tip;

    void Show(HWND owner, const wchar_t* text, UINT timeMs, UINT_PTR timerId);
    void Hide(HWND owner);
    POINT ComputePosition() const;
};
