// Placeholder until this part is written.
#include "shell/Balloon.h"
HWND FindTrayToolbar() { return 0; }
Balloon::Balloon() : tip(0) {}
Balloon::~Balloon() {}
void Balloon::Show(HWND, const wchar_t*, UINT, UINT_PTR) {}
void Balloon::Hide(HWND) {}
POINT Balloon::ComputePosition() const { POINT p = {0, 0}; return p; }
