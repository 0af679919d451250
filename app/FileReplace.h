// Writing a file's whole content so that a crash, a kill or a full disk
// leaves the old or the new content: the new one goes into a file beside the
// target that then replaces it in one step. Used by the playlist and the
// settings file.
#pragma once
#include <windows.h>

// Writes the new content into file from its start; true when all of it went.
typedef bool (*ContentWriter)(HANDLE file, void* context);

// Makes write's content the whole content of path (the file a link leads
// to). A file with more than one name (a hard link) is written in place,
// with the whole new content kept beside it until that write is done, so a
// write cut short can be finished later (FinishCutReplace); when the room
// for it cannot be had, the file keeps its old content. True when the file
// now holds the new content; false when it was left as it was (or, written
// in place, when the copy beside it is there to finish it).
bool ReplaceFileContent(const wchar_t* path, ContentWriter write, void* context);
// Writes size bytes as the whole new content of path, as ReplaceFileContent.
bool ReplaceFileBytes(const wchar_t* path, const void* bytes, DWORD size);

// Finishes a write into a file with more than one name that was cut short:
// the whole new content it left beside the file goes into the file and is
// then removed. Returns null when there was nothing to finish or it is
// finished; else a new string the caller frees, the path of the whole
// content, which stays until a write succeeds.
wchar_t* FinishCutReplace(const wchar_t* path);
