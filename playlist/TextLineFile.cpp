// Placeholder until this part is written.
#include "playlist/TextLineFile.h"
TextLineFile::TextLineFile(UINT page) : codePage(page) {}
TextLineFile::~TextLineFile() {}
int TextLineFile::Read(const wchar_t*) { return 0; }
int TextLineFile::Write(const wchar_t*) { return 0; }
