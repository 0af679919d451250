// The tags cache file "tags.cache" in the profile folder: what was read of each track last
// time, keyed by its path, size and last-write time, so that the next start need not open
// every file again. The file is only a cache and is never trusted: its magic, version,
// size, checksum and every length and offset in it are checked before use, and a file that
// fails any check is ignored as a whole (it is written anew at the next close).
//
// Layout, little-endian: a header of 24 bytes ("KivTags" and 0x1A, version, record count,
// payload bytes, FNV-1a of the payload), then the records: file size (8), last-write time
// (8), length in ms (4), flags (2: 1 = the length is known), the units of path, title,
// artist and album (2 each), 2 reserved, then those texts in UTF-16 without terminators.
#pragma once
#include <windows.h>

struct SavedRecord {
    ULONGLONG fileSize;
    ULONGLONG writeTime;  // FILETIME as one number
    DWORD lengthMs;
    bool hasLength;
    const wchar_t* title;  // not terminated; 0 units for none
    const wchar_t* artist;
    const wchar_t* album;
    int titleUnits;
    int artistUnits;
    int albumUnits;
};

DWORD const SAVED_TAGS_VERSION = 1;
DWORD const SAVED_TAGS_HEADER = 24;
DWORD const SAVED_TAGS_RECORD = 32;                  // before the record's texts
DWORD const SAVED_TAGS_MAX_BYTES = 64 * 1024 * 1024;  // larger is not ours
int const SAVED_TAGS_MAX_TEXT = 255;                  // units of a title, artist or album
int const SAVED_TAGS_MAX_PATH = 32767;

class SavedTags {
public:
    // The cache file at path, checked; null when it is missing, damaged or foreign.
    static SavedTags* Load(const wchar_t* path);
    // The same for bytes in memory, which it takes over (freed also when refused).
    static SavedTags* Adopt(BYTE* bytes, DWORD size);
    static void Free(SavedTags* saved);

    // The record of path, when its size and write time are these.
    bool Find(const wchar_t* path, ULONGLONG fileSize, ULONGLONG writeTime, SavedRecord* out) const;
    // Any record of path, for writing it back as it was.
    bool FindAny(const wchar_t* path, SavedRecord* out) const;
    int Count() const { return count; }

private:
    BYTE* bytes;
    DWORD size;
    int count;
    DWORD* offsets;  // of each record
    int* slots;      // hash of the paths: record index + 1, 0 for an empty slot
    int slotMask;

    bool Check();
    void Read(DWORD at, SavedRecord* out, const wchar_t** path, int* pathUnits) const;
};

// Builds the content of a cache file record by record, then writes it by whole-file
// replacement.
class SavedTagsWriter {
public:
    bool Add(const wchar_t* path, ULONGLONG fileSize, ULONGLONG writeTime, const SavedRecord& record);
    // Writes what was added as the whole file at path; false leaves the old file.
    bool WriteTo(const wchar_t* path);
    void Free();
    int Count() const { return count; }

private:
    BYTE* bytes;
    DWORD used;
    DWORD capacity;
    int count;
};

// The FILETIME of a file's last write as one number, and its size; false when it cannot be
// asked (a missing file, a share that refuses).
bool FileStamp(const wchar_t* path, ULONGLONG* fileSize, ULONGLONG* writeTime);

// A new string: "tags.cache" in the folder "profile" beside the executable, where the
// player keeps its own files; null when the executable's path cannot be had.
wchar_t* SavedTagsPath();
