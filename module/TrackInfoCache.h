// What the audio library read of each track's tags (title, artist, album, length), for the
// list's columns and the status bar's total. Shared by the window's thread, which draws from
// it, and the tag reader's thread, which fills it: every member takes the lock. Entries go by
// path, so a reload (tracks added, removed or reordered) keeps what was read.
#pragma once
#include <windows.h>
#include "bass/tags/TrackInfo.h"

class SavedTags;
class TrackTable;

enum TagColumn { TAG_COLUMN_TITLE, TAG_COLUMN_ARTIST, TAG_COLUMN_ALBUM, TAG_COLUMN_LENGTH };

struct TrackTags {
    wchar_t* path;  // the key, a copy of the table's path
    wchar_t* title;  // null when the file has none
    wchar_t* artist;
    wchar_t* album;
    DWORD lengthMs;
    BYTE state;      // TAGS_UNREAD, TAGS_READING or TAGS_READ
    BYTE hasLength;
    BYTE stamped;          // fileSize and writeTime are the file's as it was read
    ULONGLONG fileSize;
    ULONGLONG writeTime;   // FILETIME as one number
    BYTE recheck;          // RECHECK_*: whether the file is to be asked whether it changed
};

enum { RECHECK_NONE, RECHECK_PENDING, RECHECK_ASKING };

enum { TAGS_UNREAD, TAGS_READING, TAGS_READ };

struct TagTotals {
    int count;         // tracks
    int read;          // of them read
    int withLength;    // of them with a known length
    ULONGLONG lengthMs;
};

class TrackInfoCache {
public:
    bool Create();
    void Destroy();

    // After the table was reloaded: one entry per track, what was read kept by path.
    // False when memory ran out; the cache is then empty.
    bool Reset(const TrackTable& tracks);
    // The rows on screen, read before the others.
    void SetVisible(int first, int count);
    void Cell(int index, TagColumn column, const wchar_t* fileName, wchar_t* out, int capacity);
    TagTotals Totals();
    // After the track count in the status bar: the total length, or while tags are still
    // being read (reading: the library can), how far that has come. Room for 40 units.
    void StatusText(bool reading, wchar_t* out);
    // Sorting by tags: <0, 0 or >0 as track left goes before, with or after right.
    int Compare(int left, int right, TagColumn column);

    // The reader's side. Take gives the next track to read (its index, a heap copy of its
    // path and the generation of the table it belongs to); false when none is left.
    bool Take(int* index, wchar_t** path, unsigned* generation);
    // Keeps what was read; true when the window should be told (it was not yet).
    bool Store(int index, unsigned generation, const TrackInfo& info, bool known);
    void Told();  // the window took the last news

    // The tags cache file as the reader loaded it, taken over (null for none).
    void AdoptSaved(SavedTags* saved);
    // Fills the track from the cache file when it holds the path with this size and write
    // time; false when it does not (the file must then be read). tell as Store's result.
    bool StoreSaved(int index, unsigned generation, ULONGLONG fileSize, ULONGLONG writeTime, bool* tell);
    // Store with the file's size and write time as they were when it was read (stamped
    // false: they could not be had, and the track is not kept in the cache file).
    bool StoreStamped(int index, unsigned generation, const TrackInfo& info, bool known, bool stamped,
                      ULONGLONG fileSize, ULONGLONG writeTime);
    // Writes the cache file at path when something was read since it was loaded or written:
    // every track read with its stamp, and for tracks not read yet what the old file held.
    bool Save(const wchar_t* path);
    // A track read before the last Reset, whose file may have changed since: its index, a
    // heap copy of its path, the generation and the stamp it was read with; false when none
    // is left. Then either Unchanged, or Replace with what the file holds now.
    bool TakeRecheck(int* index, wchar_t** path, unsigned* generation, ULONGLONG* fileSize, ULONGLONG* writeTime);
    void Unchanged(int index, unsigned generation);
    bool Replace(int index, unsigned generation, const TrackInfo& info, bool known, bool stamped, ULONGLONG fileSize,
                 ULONGLONG writeTime);

private:
    CRITICAL_SECTION lock;
    bool created;
    TrackTags* entries;
    int count;
    int read;
    int withLength;
    ULONGLONG lengthMs;
    unsigned generation;
    int cursor;        // where the search for unread tracks goes on
    int recheckCursor; // where the search for tracks to check goes on
    int visibleFirst;
    int visibleCount;
    bool toldPending;  // news posted that the window has not taken
    SavedTags* saved;  // the cache file of the last start; null for none
    bool unsaved;      // tracks read from their files since the cache file was loaded or written

    static void FreeEntry(TrackTags& entry);
};
