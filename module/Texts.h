// The playlist window's texts in the language of the player's profile: TEXT_name
// for each KIV_TEXT(name, text) of lang/ja.h (the default) and lang/en.h.
#pragma once
#include <windows.h>

#define KIV_TEXT(name, text) extern const wchar_t* TEXT_##name;
#include "module/lang/ja.h"
#undef KIV_TEXT

// English when [Config] Language of the player's profile.ini is "en", else
// Japanese. The player reads the same key for its menus and notices.
void LoadTexts();
// The texts of one language: English when english, else Japanese.
void SelectTexts(bool english);
