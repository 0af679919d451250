// Line-oriented text files: the whole file read and converted in one piece,
// lines cut at LF (with a CR in front of it dropped), and written CR LF
// through the whole-file replacement, so a crash or power cut leaves the old
// or the new file.
#include "playlist/TextLineFile.h"
#include "app/FileReplace.h"
#include "app/PathText.h"
#include <string.h>

namespace {

// Lengths are converted as int; larger files are not read at all.
DWORD const maxFileBytes = 0x1FFFFFFF;
DWORD const outputChunk = 65536;
BYTE const utf8Mark[3] = {0xEF, 0xBB, 0xBF};

void* Allocate(DWORD size)
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

void Release(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

// Collects output bytes and writes them in large pieces; any short or failed
// write makes the whole file a failure.
class Output : public Object {
public:
    explicit Output(HANDLE target) : file(target), used(0), failed(false)
    {
        buffer = (BYTE*)Allocate(outputChunk);
        failed = buffer == 0;
    }
    ~Output() { Release(buffer); }

    void Put(const void* bytes, DWORD size)
    {
        if (failed || size == 0)
            return;
        if (size > outputChunk - used)
            Flush();
        if (size > outputChunk) {
            Send(bytes, size);
            return;
        }
        memcpy(buffer + used, bytes, size);
        used += size;
    }
    void Flush()
    {
        if (used > 0)
            Send(buffer, used);
        used = 0;
    }
    // Forgets everything and writes from the start of the file again.
    void Rewind()
    {
        used = 0;
        if (SetFilePointer(file, 0, 0, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            failed = true;
    }

    HANDLE file;
    BYTE* buffer;
    DWORD used;
    bool failed;

private:
    void Send(const void* bytes, DWORD size)
    {
        if (failed)
            return;
        DWORD written = 0;
        if (!WriteFile(file, bytes, size, &written, 0) || written != size)
            failed = true;
    }
};

// True when the code page maps every character, so no character can be lost.
bool IsUtf8(UINT codePage)
{
    if (codePage == CP_ACP)
        codePage = GetACP();
    return codePage == CP_UTF8;
}

}  // namespace

TextLineFile::TextLineFile(UINT page) : codePage(page), complete(false)
{
}

TextLineFile::~TextLineFile()
{
    for (int i = 0; i < lines.count; i++)
        FreeString(lines.At(i));
    lines.Clear();
}

wchar_t* TextLineFile::TakeLine(int index)
{
    wchar_t* line = lines.At(index);
    if (line)
        lines.items[index] = 0;
    return line;
}

bool TextLineFile::AddLine(const wchar_t* start, int length)
{
    wchar_t* line = AllocString(length + 1);
    if (!line)
        return false;
    memcpy(line, start, length * sizeof(wchar_t));
    int before = lines.count;
    lines.Push(line);
    if (lines.count > before)
        return true;
    FreeString(line);
    return false;
}

int TextLineFile::Read(const wchar_t* path)
{
    complete = false;
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    // One zero byte after the content ends the text for the conversion. A file
    // too large to hold reads as no lines and is left as it is.
    char* bytes = 0;
    if (high == 0 && size <= maxFileBytes)
        bytes = (char*)Allocate(size + 1);
    bool whole = false;
    if (bytes) {
        // A read can fail or stop short of the size (a disk or network
        // error, a device file that reports more than it holds); what arrived
        // is still used, but the file is known not to have been read whole.
        DWORD read = 0;
        whole = ReadFile(file, bytes, size, &read, 0) && read == size;
        // A zero byte inside the content ends the conversion there (a file
        // saved as UTF-16, say): what follows it is in no line.
        if (whole && memchr(bytes, 0, size))
            whole = false;
    }
    CloseHandle(file);
    if (!bytes)
        return 1;

    UINT page = codePage;
    const char* text = bytes;
    if (size >= 3 && memcmp(bytes, utf8Mark, 3) == 0) {
        page = CP_UTF8;
        text += 3;
    }
    // Length -1: the conversion stops at the first zero byte, terminator included.
    wchar_t* wide = 0;
    int length = MultiByteToWideChar(page, 0, text, -1, 0, 0);
    if (length > 0)
        wide = AllocString(length + 1);
    if (wide)
        MultiByteToWideChar(page, 0, text, -1, wide, length);
    Release(bytes);
    if (!wide)
        return 1;

    // An LF ends a line; the character in front of it is dropped only when
    // it is a CR, so files with bare LF line ends read as well.
    const wchar_t* start = wide;
    const wchar_t* p = wide;
    for (; *p; p++) {
        if (*p != L'\n')
            continue;
        const wchar_t* end = p;
        if (end > start && end[-1] == L'\r')
            end--;
        if (!AddLine(start, (int)(end - start)))
            whole = false;
        start = p + 1;
    }
    if (p > start && !AddLine(start, (int)(p - start)))
        whole = false;
    FreeString(wide);
    complete = whole;
    return 1;
}

bool TextLineFile::WriteLines(HANDLE file)
{
    Output out(file);
    bool checkFit = !IsUtf8(codePage);
    bool utf8 = false;
    int bufferSize = 256;
    char* buffer = (char*)Allocate(bufferSize);
    if (!buffer)
        return false;
    for (int i = 0; i < lines.count && !out.failed; i++) {
        const wchar_t* line = lines.At(i);
        if (!line)
            line = L"";
        UINT page = utf8 ? CP_UTF8 : codePage;
        // Without best-fit mapping a character the code page lacks shows up
        // as the default character, so lost characters can be recognised.
        DWORD flags = checkFit && !utf8 ? WC_NO_BEST_FIT_CHARS : 0;
        int length = WideCharToMultiByte(page, flags, line, -1, 0, 0, 0, 0);
        if (length <= 0) {
            out.failed = true;
            break;
        }
        if (length + 1 > bufferSize) {
            Release(buffer);
            bufferSize = length + 2;
            buffer = (char*)Allocate(bufferSize);
            if (!buffer)
                return false;
        }
        BOOL lost = FALSE;
        WideCharToMultiByte(page, flags, line, -1, buffer, bufferSize, 0,
                            checkFit && !utf8 ? &lost : 0);
        if (lost) {
            // The code page cannot hold this path: the whole file becomes
            // UTF-8 with its byte-order mark, from the first line on.
            utf8 = true;
            out.Rewind();
            out.Put(utf8Mark, 3);
            i = -1;
            continue;
        }
        out.Put(buffer, (DWORD)(length - 1));
        out.Put("\r\n", 2);
    }
    Release(buffer);
    out.Flush();
    // After a switch to UTF-8 the file may hold more than was written since.
    if (!out.failed && !SetEndOfFile(file))
        out.failed = true;
    return !out.failed;
}

namespace {

bool WriteLinesTo(HANDLE file, void* lines)
{
    return ((TextLineFile*)lines)->WriteLines(file);
}

}  // namespace

int TextLineFile::Write(const wchar_t* path)
{
    return ReplaceFileContent(path, WriteLinesTo, this) ? 1 : 0;
}

wchar_t* TextLineFile::FinishCutWrite(const wchar_t* path)
{
    return FinishCutReplace(path);
}
