// Placeholder until this part is written.
#include "settings/Settings.h"
void LoadSettings() {}
void ApplySavedPosition() {}
void SavePosition() {}
