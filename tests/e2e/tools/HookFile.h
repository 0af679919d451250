// The record a hook library writes inside the player: a file beside the
// player's executable, opened to append, shared so a test can read along.
#pragma once
#include <windows.h>

inline HANDLE OpenHookFile(const wchar_t* name) {
    wchar_t path[MAX_PATH + 16];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    while (length > 0 && path[length - 1] != L'\\')
        length--;
    lstrcpyW(path + length, name);
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
}
