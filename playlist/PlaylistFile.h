// Start-up load and close-time save of "kiv.m3u" in the profile folder.
#pragma once

void LoadStartupPlaylist();
void AutoSavePlaylist();
