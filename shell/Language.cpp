// The language of the menus and notices. The Japanese texts are kiv.exe's own;
// another language lives in a library of resources only, loaded as data (no
// code of it runs) from kiv.exe's own folder by its full path, never from the
// search path. Whatever that library lacks comes from kiv.exe, in Japanese.
#include "shell/Language.h"
#include "app/PathText.h"
#include "res/resource.h"

namespace {

HMODULE languageModule;  // null: kiv.exe's own texts

}  // namespace

void LoadLanguage(const wchar_t* name)
{
    if (lstrcmpiW(name, L"en"))
        return;
    wchar_t* path = ModulePath(L"kiv-en.dll");
    HMODULE module =
        path ? LoadLibraryExW(path, 0, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE) : 0;
    FreeString(path);
    languageModule = module;
}

HMENU LoadMainMenu()
{
    HMENU menu = languageModule ? LoadMenuW(languageModule, IDR_MAINMENU) : 0;
    return menu ? menu : LoadMenuW(GetModuleHandleW(0), IDR_MAINMENU);
}

const wchar_t* LoadText(UINT id, const wchar_t* japanese)
{
    // With no room given, LoadStringW hands out where the string lies and its
    // length. Strings are not terminated by themselves; ours end in a zero, and
    // one without it gives the Japanese text, so no text runs on past its end.
    const wchar_t* text;
    int length = languageModule ? LoadStringW(languageModule, id, (LPWSTR)&text, 0) : 0;
    return length > 0 && !text[length - 1] ? text : japanese;
}
