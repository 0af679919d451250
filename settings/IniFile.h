// Accessor for "profile.ini" through the system's profile functions.
#pragma once
#include "app/Object.h"

class IniFile : public Object {
public:
    IniFile();   // path = ProfilePath("profile.ini")
    ~IniFile();

    wchar_t* path;  // owned

    int ReadInt(int defaultValue, const wchar_t* section, const wchar_t* key) const;
};
