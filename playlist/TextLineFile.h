// A text file held as a list of wide lines, read and written in one piece.
#pragma once
#include "app/GrowArray.h"

class TextLineFile : public Object {
public:
    explicit TextLineFile(UINT codePage = CP_ACP);
    ~TextLineFile();  // frees every line

    UINT codePage;
    StringArray lines;  // owned, without line ends

    int Read(const wchar_t* path);
    int Write(const wchar_t* path);
};
