// Placeholder until this part is written.
#include "shell/TrackMenu.h"
void TrackMenu::Show() {}
void TrackMenu::AppendItem(HMENU, int) {}
bool TrackMenu::ComputeRange(int, int, int, int*, int*) { return false; }
