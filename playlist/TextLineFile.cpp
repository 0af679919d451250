// Line-oriented text files: the whole file read and converted in one piece,
// lines cut at LF (with a CR in front of it dropped), and written CR LF.
// A write goes to a temporary file beside the target (the file a link leads
// to) that then replaces the target in one step, so a crash or power cut
// leaves the old or the new file. A file with more than one name is written
// in place instead, with the whole new content kept beside it until that
// write is done, so that a write cut short can be finished later.
#include "playlist/TextLineFile.h"
#include "app/PathText.h"
#include <string.h>

namespace {

// Lengths are converted as int; larger files are not read at all.
DWORD const maxFileBytes = 0x1FFFFFFF;
DWORD const outputChunk = 65536;
BYTE const utf8Mark[3] = {0xEF, 0xBB, 0xBF};
// Beside the target: the new content while it is written, and the same
// content once it is complete, while it is copied into a file with more than
// one name. Only a whole copy ever carries the second name.
wchar_t const temporarySuffix[] = L".tmp";
wchar_t const journalSuffix[] = L".new";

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

// New string: path followed by suffix; such a file sits in the target's
// folder, so replacing the target is a rename within one volume.
wchar_t* SiblingPath(const wchar_t* path, const wchar_t* suffix)
{
    wchar_t* sibling = AllocString(lstrlenW(path) + lstrlenW(suffix) + 1);
    if (sibling) {
        lstrcpyW(sibling, path);
        lstrcatW(sibling, suffix);
    }
    return sibling;
}

// New string: the path of the file open as handle, every symbolic link and
// junction on the way resolved, so that a save through a link replaces the
// link's target: a rename onto the link's own name would put a plain file in
// place of the link. A copy of path when the system cannot tell.
// Windows resolves its own links here; under Wine a Unix symbolic link shows
// as the file it points to and is resolved the same way (Wine 8's
// CreateSymbolicLinkW makes no link at all).
wchar_t* FinalPathOf(HANDLE file, const wchar_t* path)
{
    wchar_t* final = FinalPathOfHandle(file);
    return final ? final : DuplicateString(path);
}

// A temporary file or journal that a save left is ours and goes,
// whatever its attributes. Windows refuses CREATE_ALWAYS over a hidden or
// system file unless the same attributes are asked for, and any opening of a
// read-only file for writing; Wine 8 allows both, but there the overwritten
// leftover keeps its attributes and hands them on to the saved list. Windows
// deletes a leftover link as a link (Wine 8 would delete a Unix link's target).
void RemoveLeftover(const wchar_t* leftoverPath)
{
    DWORD attributes = GetFileAttributesW(leftoverPath);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SetFileAttributesW(leftoverPath, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(leftoverPath);
}

// Puts the bytes of the file from into the file to, in place, so that every
// name of that file sees them; true when all of them are on disk. A read-only
// file is left alone, as a save leaves it.
bool CopyInPlace(const wchar_t* from, const wchar_t* to)
{
    DWORD attributes = GetFileAttributesW(to);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    HANDLE source = CreateFileW(from, GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (source == INVALID_HANDLE_VALUE)
        return false;
    bool done = false;
    HANDLE target = CreateFileW(to, GENERIC_WRITE, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (target != INVALID_HANDLE_VALUE) {
        Output out(target);
        for (;;) {
            DWORD read = 0;
            if (out.failed || !ReadFile(source, out.buffer, outputChunk, &read, 0)) {
                out.failed = true;
                break;
            }
            if (read == 0)
                break;
            out.used = read;
            out.Flush();
        }
        done = !out.failed && SetEndOfFile(target) && FlushFileBuffers(target);
        CloseHandle(target);
    }
    CloseHandle(source);
    return done;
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

int TextLineFile::Write(const wchar_t* path)
{
    if (!path)
        return 0;
    // The target is opened first as the plain write would open it, so that
    // everything that would make that write fail (no folder, a folder of that
    // name, a file held open elsewhere) fails here, before anything is made.
    HANDLE target = CreateFileW(path, GENERIC_WRITE, 0, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (target == INVALID_HANDLE_VALUE)
        return 0;
    bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    // A read-only file is refused even where the system lets its owner open
    // it for writing (Wine run as root does); the new file keeps the hidden
    // and system attributes of the one it replaces.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    DWORD links = 1;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(target, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            CloseHandle(target);
            return 0;
        }
        DWORD kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept)
            attributes = kept;
        links = info.nNumberOfLinks;
    }

    bool done = false;
    wchar_t* targetPath = FinalPathOf(target, path);
    wchar_t* temporaryPath = targetPath ? SiblingPath(targetPath, temporarySuffix) : 0;
    wchar_t* journalPath = targetPath ? SiblingPath(targetPath, journalSuffix) : 0;
    HANDLE temporary = INVALID_HANDLE_VALUE;
    if (temporaryPath && journalPath) {
        RemoveLeftover(temporaryPath);
        // CREATE_NEW: the temporary file is always a new one of ours, never
        // something else that took its name meanwhile.
        temporary = CreateFileW(temporaryPath, GENERIC_WRITE, 0, 0, CREATE_NEW, attributes, 0);
    }
    if (temporary != INVALID_HANDLE_VALUE) {
        done = WriteLines(temporary) && FlushFileBuffers(temporary);
        CloseHandle(temporary);
    }
    if (done && links > 1) {
        // A file with more than one name (a hard link): a rename would give
        // this name a file of its own and leave the others with the old list,
        // so the lines go into the file itself. The complete copy on disk
        // takes the journal's name first, in one step; a crash or a failure
        // during the write in place leaves it there, and FinishCutWrite puts
        // it into the file at the next start.
        done = MoveFileExW(temporaryPath, journalPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) &&
               WriteLines(target) && FlushFileBuffers(target);
        CloseHandle(target);
    } else {
        // The target stays open, and so locked against other writers, until
        // the new content is complete on disk; the rename needs it closed.
        CloseHandle(target);
        if (done)
            done = MoveFileExW(temporaryPath, targetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (done) {
        // The file holds the whole list now; a journal that an earlier write
        // left would put an older one back at the next start.
        RemoveLeftover(journalPath);
    } else {
        // A temporary file that became the journal is no longer there; the
        // journal stays.
        if (temporary != INVALID_HANDLE_VALUE)
            DeleteFileW(temporaryPath);
        // The opening above made an empty file where there was none (behind
        // a link whose target was missing, that is the target, not the link).
        if (created)
            DeleteFileW(targetPath ? targetPath : path);
    }
    FreeString(journalPath);
    FreeString(temporaryPath);
    FreeString(targetPath);
    return done ? 1 : 0;
}

wchar_t* TextLineFile::FinishCutWrite(const wchar_t* path)
{
    // Access 0 opens the file also while another program holds it without
    // sharing; only its final path is needed here.
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    wchar_t* targetPath = FinalPathOf(file, path);
    CloseHandle(file);
    wchar_t* journalPath = targetPath ? SiblingPath(targetPath, journalSuffix) : 0;
    DWORD attributes = journalPath ? GetFileAttributesW(journalPath) : INVALID_FILE_ATTRIBUTES;
    bool pending = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!pending || (CopyInPlace(journalPath, targetPath) && DeleteFileW(journalPath))) {
        FreeString(journalPath);
        journalPath = 0;
    }
    FreeString(targetPath);
    return journalPath;
}
