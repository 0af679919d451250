// Placeholder until this part is written.
#include "settings/IniFile.h"
IniFile::IniFile() : path(0) {}
IniFile::~IniFile() {}
int IniFile::ReadInt(int defaultValue, const wchar_t*, const wchar_t*) const { return defaultValue; }
