// The language of the menus and notices: Japanese from kiv.exe's own
// resources, or English from the text library kiv-en.dll beside it.
#pragma once
#include <windows.h>

// [Config] Language: "en" loads the English texts; any other value, or a text
// library that is missing or holds no menu, keeps Japanese.
void LoadLanguage(const wchar_t* name);
// The main menu in the chosen language; the caller destroys it.
HMENU LoadMainMenu();
// A notice text in the chosen language: the text library's string, which is
// zero-terminated where it lies in the image, or the Japanese text given.
const wchar_t* LoadText(UINT id, const wchar_t* japanese);
