// A text file held as a list of wide lines, read and written in one piece.
// Files are in the given code page; a file that starts with the UTF-8
// byte-order mark is UTF-8, and one is written only when some line cannot be
// held by the code page. Writing replaces the file in one step.
#pragma once
#include "app/GrowArray.h"

class TextLineFile : public Object {
public:
    explicit TextLineFile(UINT codePage = CP_ACP);
    ~TextLineFile();  // frees every line

    UINT codePage;
    StringArray lines;  // owned, without line ends; a slot may be null once taken
    // Set by Read: true when every byte of the file was read and every line
    // kept; false when the read failed, stopped short, the content holds a
    // zero byte (the text ends there), or the file or one of its lines could
    // not be held in memory.
    bool complete;

    // 1 when the file could be opened (lines appended), 0 when not; then the
    // system's last error tells why.
    int Read(const wchar_t* path);
    // 1 when the file now holds the lines, 0 when nothing was written.
    int Write(const wchar_t* path);
    // Finishes a write into a file with more than one name that was cut
    // short: the whole new content it left beside the file goes into the file
    // and is then removed. Returns null when there was nothing to finish or it
    // is finished; else a new string the caller frees, the path of the whole
    // content, which stays until a write succeeds.
    static wchar_t* FinishCutWrite(const wchar_t* path);

    // Hands line index over to the caller, who frees it; the slot becomes null.
    wchar_t* TakeLine(int index);

    // Writes every line into file from its start; true when all went.
    bool WriteLines(HANDLE file);

private:
    bool AddLine(const wchar_t* start, int length);
};
