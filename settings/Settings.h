// Reading the profile settings at start and writing the position at close.
#pragma once

void LoadSettings();
void ApplySavedPosition();
void SavePosition();
