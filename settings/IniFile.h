// Accessor for "profile.ini": values are read through the system's profile
// functions; a key is written by editing the file's bytes one line at a time,
// so that every line the edit does not touch keeps its bytes, and the whole
// result replaces the file in one step. Sections and keys are found as the
// profile functions find them; the file keeps its encoding.
#pragma once
#include "app/Object.h"
#include <windows.h>

class IniFile : public Object {
public:
    IniFile();   // path = ProfilePath("profile.ini")
    ~IniFile();  // frees path and the bytes

    enum Encoding { ansi, utf8, utf16 };  // UTF-16 little-endian

    wchar_t* path;  // owned
    BYTE* bytes;    // owned: the whole file once read, its byte-order mark included
    DWORD size;
    Encoding encoding;
    bool wasEmpty;  // the file was missing or empty when loaded

    int ReadInt(int defaultValue, const wchar_t* section, const wchar_t* key) const;

    // Reads the whole file into bytes; a missing file reads as empty. False
    // when the file is there but could not be read whole: it must then not
    // be written, or what was not read would be lost.
    bool Load();
    // Gives key in section the value: the first line of that key in the
    // first section of that name takes it in its place; a missing key goes
    // after the last line of the section that is not blank, and a missing
    // section at the end, as the profile functions add them. The value goes
    // in as it is: the profile functions drop blanks at its ends when they
    // read it. False when memory ran out; the bytes are then unchanged.
    bool Set(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    // Replaces the file with the bytes in one step; true when it holds them.
    bool Save() const;

private:
    IniFile(const IniFile&);
    IniFile& operator=(const IniFile&);

    DWORD Unit() const { return encoding == utf16 ? 2 : 1; }
    DWORD MarkSize() const;
    unsigned UnitAt(DWORD at) const;
    // New string: the bytes from..to decoded; null when memory ran out.
    wchar_t* Decode(DWORD from, DWORD to) const;
    // Appends text encoded to out at *used (out may be null to measure).
    void Encode(const wchar_t* text, BYTE* out, DWORD* used) const;
    // Replaces the bytes from..to with the pieces of text, encoded.
    bool Splice(DWORD from, DWORD to, const wchar_t* const* pieces, int count);
};
