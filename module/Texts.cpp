// The playlist window's texts, Japanese unless the player's profile asks for
// English. The profile is the player's: "profile\profile.ini" in the folder of
// the executable that loaded this module, read the way the player reads it.
#include "module/Texts.h"
#include "module/ModuleHeap.h"

namespace ja {
#define KIV_TEXT(name, text) wchar_t const TEXT_##name[] = text;
#include "module/lang/ja.h"
#undef KIV_TEXT
}  // namespace ja

namespace en {
#define KIV_TEXT(name, text) wchar_t const TEXT_##name[] = text;
#include "module/lang/en.h"
#undef KIV_TEXT
}  // namespace en

#define KIV_TEXT(name, text) const wchar_t* TEXT_##name = ja::TEXT_##name;
#include "module/lang/ja.h"
#undef KIV_TEXT

void SelectTexts(bool english) {
    // Every name of ja.h, taken from en.h: a name that en.h lacks does not build.
#define KIV_TEXT(name, text) TEXT_##name = english ? en::TEXT_##name : ja::TEXT_##name;
#include "module/lang/ja.h"
#undef KIV_TEXT
}

namespace {

// The longest path Windows has, with its terminator, and room for the profile's part.
DWORD const pathUnits = 32768;
wchar_t const profilePart[] = L"profile\\profile.ini";

bool ProfileAsksEnglish() {
    DWORD units = pathUnits + sizeof(profilePart) / sizeof(wchar_t);
    wchar_t* path = static_cast<wchar_t*>(AllocZeroed(units * sizeof(wchar_t)));
    if (!path)
        return false;
    bool english = false;
    DWORD length = GetModuleFileNameW(nullptr, path, pathUnits);
    if (length > 0 && length < pathUnits) {
        int folder = FolderLengthOf(path);
        if (folder > 0) {
            lstrcpyW(path + folder + 1, profilePart);
            wchar_t value[8] = {0};
            GetPrivateProfileStringW(L"Config", L"Language", L"", value, 8, path);
            english = !lstrcmpiW(value, L"en");
        }
    }
    FreeBlock(path);
    return english;
}

}  // namespace

void LoadTexts() {
    SelectTexts(ProfileAsksEnglish());
}
