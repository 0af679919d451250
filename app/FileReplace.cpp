// Whole-file writes that leave the old or the new content: the new content is
// written to a temporary file beside the target (the file a link leads to),
// flushed, and renamed over the target in one step. A file with more than one
// name is written in place instead, with the whole new content kept beside it
// until that write is done, so that a write cut short can be finished later;
// the room the new content needs is taken before any old byte is touched.
#include "app/FileReplace.h"
#include "app/PathText.h"

namespace {

DWORD const copyChunk = 65536;
// Beside the target: the new content while it is written, and the same
// content once it is complete, while it is copied into a file with more than
// one name. Only a whole copy ever carries the second name.
wchar_t const temporarySuffix[] = L".tmp";
wchar_t const journalSuffix[] = L".new";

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
// junction on the way resolved, so that a write through a link replaces the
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

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// A temporary file or journal that a write left is ours and goes,
// whatever its attributes. Windows refuses CREATE_ALWAYS over a hidden or
// system file unless the same attributes are asked for, and any opening of a
// read-only file for writing; Wine 8 allows both, but there the overwritten
// leftover keeps its attributes and hands them on to the written file. Windows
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

// Copies the bytes from..to of source to the same offsets of target.
bool CopyRange(HANDLE source, HANDLE target, LONGLONG from, LONGLONG to, BYTE* buffer)
{
    LARGE_INTEGER at;
    at.QuadPart = from;
    if (!SetFilePointerEx(source, at, 0, FILE_BEGIN) || !SetFilePointerEx(target, at, 0, FILE_BEGIN))
        return false;
    while (from < to) {
        DWORD piece = to - from > copyChunk ? copyChunk : (DWORD)(to - from);
        DWORD read = 0, written = 0;
        if (!ReadFile(source, buffer, piece, &read, 0) || read != piece)
            return false;
        if (!WriteFile(target, buffer, piece, &written, 0) || written != piece)
            return false;
        from += piece;
    }
    return true;
}

enum InPlace { untouched, written, cutShort };

// True when the file system has no way to reserve room ahead (Wine 8 answers
// every FileAllocationInfo request with ERROR_CALL_NOT_IMPLEMENTED, and FAT
// or network shares may refuse the class); the written tail is then what
// proves the room is there.
bool CannotReserve(DWORD error)
{
    return error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION;
}

// Puts the bytes of source into target in place, so that every name of that
// file sees them. A file that grows first gets the room for its new size: a
// real allocation where the file system makes one, and in every case the part
// of the new content beyond the old end written there and flushed. Only when
// that worked are the old bytes overwritten; otherwise the file is cut back
// to its old size and keeps its old content (untouched). Extending a file
// with SetEndOfFile alone would reserve nothing on a Linux file system under
// Wine: the file just becomes sparse, and the write over it fails later,
// halfway through the old content.
InPlace WriteInPlace(HANDLE source, HANDLE target)
{
    LARGE_INTEGER newSize, oldSize;
    if (!GetFileSizeEx(source, &newSize) || !GetFileSizeEx(target, &oldSize))
        return untouched;
    BYTE* buffer = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, copyChunk);
    if (!buffer)
        return untouched;
    bool room = true;
    if (newSize.QuadPart > oldSize.QuadPart) {
        FILE_ALLOCATION_INFO allocation;
        allocation.AllocationSize = newSize;
        if (!SetFileInformationByHandle(target, FileAllocationInfo, &allocation, sizeof(allocation)))
            room = CannotReserve(GetLastError());
        if (room)
            room = CopyRange(source, target, oldSize.QuadPart, newSize.QuadPart, buffer) &&
                   FlushFileBuffers(target);
        if (!room) {
            SetFilePointerEx(target, oldSize, 0, FILE_BEGIN);
            SetEndOfFile(target);
        }
    }
    InPlace result = untouched;
    if (room) {
        LONGLONG head = newSize.QuadPart < oldSize.QuadPart ? newSize.QuadPart : oldSize.QuadPart;
        result = CopyRange(source, target, 0, head, buffer) && SetFilePointerEx(target, newSize, 0, FILE_BEGIN) &&
                         SetEndOfFile(target) && FlushFileBuffers(target)
                     ? written
                     : cutShort;
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    return result;
}

// WriteInPlace from the file at fromPath into the open target.
InPlace CopyInPlace(const wchar_t* fromPath, HANDLE target)
{
    HANDLE source = CreateFileW(fromPath, GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (source == INVALID_HANDLE_VALUE)
        return untouched;
    InPlace result = WriteInPlace(source, target);
    CloseHandle(source);
    return result;
}

struct Bytes {
    const void* data;
    DWORD size;
};

bool WriteBytes(HANDLE file, void* context)
{
    Bytes* bytes = (Bytes*)context;
    DWORD done = 0;
    if (bytes->size > 0 && (!WriteFile(file, bytes->data, bytes->size, &done, 0) || done != bytes->size))
        return false;
    return SetEndOfFile(file) != 0;
}

}  // namespace

bool ReplaceFileContent(const wchar_t* path, ContentWriter write, void* context)
{
    if (!path)
        return false;
    // The target is opened first as a plain write would open it, so that
    // everything that would make that write fail (no folder, a folder of that
    // name, a file held open elsewhere) fails here, before anything is made.
    HANDLE target = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (target == INVALID_HANDLE_VALUE)
        return false;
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
            return false;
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
        done = write(temporary, context) && FlushFileBuffers(temporary);
        CloseHandle(temporary);
    }
    bool keepJournal = true;
    if (done && links > 1) {
        // A file with more than one name (a hard link): a rename would give
        // this name a file of its own and leave the others with the old
        // content, so the content goes into the file itself. The complete
        // copy on disk takes the journal's name first, in one step; a crash or
        // a failure during the write in place leaves it there, and
        // FinishCutReplace puts it into the file at the next start. A journal
        // already there is an earlier write that was never finished.
        bool earlierJournal = Exists(journalPath);
        done = MoveFileExW(temporaryPath, journalPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (done) {
            InPlace result = CopyInPlace(journalPath, target);
            done = result == written;
            keepJournal = result == cutShort || (result == untouched && earlierJournal);
        }
        CloseHandle(target);
    } else {
        // The target stays open, and so locked against other writers, until
        // the new content is complete on disk; the rename needs it closed.
        CloseHandle(target);
        if (done)
            done = MoveFileExW(temporaryPath, targetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (done || !keepJournal) {
        // The file holds the whole new content, or its old content untouched;
        // a journal left from before would put an older one back at the next
        // start.
        RemoveLeftover(journalPath);
    }
    if (!done) {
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
    return done;
}

bool ReplaceFileBytes(const wchar_t* path, const void* bytes, DWORD size)
{
    Bytes content = {bytes, size};
    return ReplaceFileContent(path, WriteBytes, &content);
}

wchar_t* FinishCutReplace(const wchar_t* path)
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
    bool finished = !pending;
    if (pending) {
        // A read-only file is left alone, as a write leaves it.
        DWORD targetAttributes = GetFileAttributesW(targetPath);
        HANDLE target = INVALID_HANDLE_VALUE;
        if (targetAttributes != INVALID_FILE_ATTRIBUTES && !(targetAttributes & FILE_ATTRIBUTE_READONLY))
            target = CreateFileW(targetPath, GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, 0);
        if (target != INVALID_HANDLE_VALUE) {
            finished = CopyInPlace(journalPath, target) == written;
            CloseHandle(target);
        }
        if (finished)
            finished = DeleteFileW(journalPath) != 0;
    }
    if (finished) {
        FreeString(journalPath);
        journalPath = 0;
    }
    FreeString(targetPath);
    return journalPath;
}
