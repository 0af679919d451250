// Reading integers from "profile.ini" through the system's profile functions.
#include "settings/IniFile.h"
#include "app/PathText.h"

IniFile::IniFile() : path(ProfilePath(L"profile.ini"))
{
}

IniFile::~IniFile()
{
    FreeString(path);
    path = 0;
}

int IniFile::ReadInt(int defaultValue, const wchar_t* section, const wchar_t* key) const
{
    // The default goes in as text, so an absent key reads back as the default
    // while an empty value reads as 0.
    wchar_t fallback[16];
    wsprintfW(fallback, L"%d", defaultValue);
    // Without a path the profile functions would read win.ini instead.
    wchar_t* text = path ? AllocString(1024) : 0;
    if (!text)
        return defaultValue;
    GetPrivateProfileStringW(section, key, fallback, text, 1024, path);
    int value = ParseDecimal(text);
    FreeString(text);
    return value;
}
