// Folder import: a whole folder tree inserted at one position, and one folder
// listed into an empty playlist at start-up. Each folder's entries are taken
// sorted by name as NTFS lists them (ordinal, ignoring case), so the order is
// the same on every file system: Wine gives a Linux folder in whatever order
// the file system keeps it.
#include "playlist/Playlist.h"
#include "app/LongPath.h"
#include "app/PathText.h"
#include <string.h>

namespace {

// Deeper trees are not walked further; the limit also bounds the stack the
// walk uses. Paths longer than the system's longest path are never built.
int const maxFolderDepth = 128;
int const maxPathUnits = 32767;

// What tells two folders apart: the volume and file index, and the path with
// every link resolved.
struct FolderIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    bool indexKnown;  // read, and neither zero nor all ones
    wchar_t* path;    // owned; null when the system could not tell
};

// One walk of a folder tree. The files it meets are collected in that order
// and placed into the playlist at the end, in one move of the tracks behind
// the position, rather than one insertion (and one move) per file.
struct FolderWalk {
    Playlist* playlist;
    TrackArray* found;
    int depth;
    FolderIdentity ancestors[maxFolderDepth];
};

bool IsDotEntry(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// An entry of a folder as read for the walk: the first unit tells a folder
// (L'd') from anything else (L'f'), the name follows it.
wchar_t const folderMark = L'd';
wchar_t const otherMark = L'f';

// NTFS keeps a folder's names in the order of their upper-case forms compared
// unit by unit, which is what CompareStringOrdinal with ignore-case does.
// Names that differ only in case (possible on other file systems) then go by
// their units, so that the order never depends on how they were read.
int CompareEntries(const wchar_t* one, const wchar_t* other)
{
    int order = CompareStringOrdinal(one + 1, -1, other + 1, -1, TRUE);
    if (order == CSTR_EQUAL)
        order = CompareStringOrdinal(one + 1, -1, other + 1, -1, FALSE);
    return order - CSTR_EQUAL;
}

// Sorts the entries by name: a merge sort, stable and n log n for folders of
// many thousand files. Out of memory they stay in the order they were read.
void SortEntries(StringArray& entries)
{
    int n = entries.count;
    if (n < 2)
        return;
    DWORD* spare = (DWORD*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)n * sizeof(DWORD));
    if (!spare)
        return;
    DWORD* from = entries.items;
    DWORD* to = spare;
    for (int width = 1; width < n; width *= 2) {
        for (int low = 0; low < n; low += 2 * width) {
            int middle = low + width < n ? low + width : n;
            int high = low + 2 * width < n ? low + 2 * width : n;
            int a = low, b = middle, out = low;
            while (a < middle && b < high) {
                if (CompareEntries((const wchar_t*)from[b], (const wchar_t*)from[a]) < 0)
                    to[out++] = from[b++];
                else
                    to[out++] = from[a++];
            }
            while (a < middle)
                to[out++] = from[a++];
            while (b < high)
                to[out++] = from[b++];
        }
        DWORD* swap = from;
        from = to;
        to = swap;
    }
    if (from != entries.items)
        memcpy(entries.items, from, (SIZE_T)n * sizeof(DWORD));
    HeapFree(GetProcessHeap(), 0, spare);
}

// Reads the entries the pattern finds, "." and ".." and names too long for a
// path left out, and sorts them; false when the enumeration could not start.
bool ReadEntries(const wchar_t* pattern, int prefixLength, StringArray& entries)
{
    WIN32_FIND_DATAW entry;
    wchar_t* longForm = LongPathForm(pattern);
    HANDLE search = FindFirstFileW(longForm ? longForm : pattern, &entry);
    FreeString(longForm);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        int nameLength = lstrlenW(entry.cFileName);
        if (nameLength > MAX_PATH - 1 || prefixLength + nameLength >= maxPathUnits)
            continue;
        wchar_t* name = AllocString(nameLength + 2);
        if (!name)
            continue;
        name[0] = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? folderMark : otherMark;
        memcpy(name + 1, entry.cFileName, nameLength * sizeof(wchar_t));
        int before = entries.count;
        entries.Push(name);
        if (entries.count == before)
            FreeString(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    SortEntries(entries);
    return true;
}

void FreeEntries(StringArray& entries)
{
    for (int i = 0; i < entries.count; i++)
        FreeString(entries.At(i));
    entries.Clear();
}

// New string: the folder path with one trailing backslash removed, then one
// backslash; room is left for a name of the longest length an entry can have.
wchar_t* FolderPrefix(const wchar_t* folder, int* length)
{
    int folderLength = lstrlenW(folder);
    wchar_t* prefix = AllocString(folderLength + 2 + MAX_PATH);
    if (!prefix)
        return 0;
    lstrcpyW(prefix, folder);
    StripTrailingBackslash(prefix);
    lstrcatW(prefix, L"\\");
    *length = lstrlenW(prefix);
    return prefix;
}

// The identity of a folder: the same folder reached through a link (a
// junction, a symbolic link, a mount point, or a Unix link under Wine) gives
// the same identity. An index of zero or all ones is no identity: some network
// redirectors report zero for every file, and a failed read leaves all ones.
void IdentifyFolder(const wchar_t* folder, FolderIdentity* identity)
{
    memset(identity, 0, sizeof(*identity));
    wchar_t* longForm = LongPathForm(folder);
    HANDLE handle = CreateFileW(longForm ? longForm : folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    FreeString(longForm);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        identity->volume = info.dwVolumeSerialNumber;
        identity->indexHigh = info.nFileIndexHigh;
        identity->indexLow = info.nFileIndexLow;
        bool zero = info.nFileIndexHigh == 0 && info.nFileIndexLow == 0;
        bool allOnes = info.nFileIndexHigh == 0xFFFFFFFF && info.nFileIndexLow == 0xFFFFFFFF;
        identity->indexKnown = !zero && !allOnes;
    }
    identity->path = FinalPathOfHandle(handle);
    CloseHandle(handle);
}

// Where both resolved paths are known they decide: an index can repeat on
// file systems that shorten their ids (ReFS's 128-bit ids in 64 bits) or on
// volumes without a serial (Wine reports 0 for Unix file systems that are no
// drive of their own, whose folder numbers start again at each mount). Only
// where a path is missing does a known index decide alone.
bool IsSameFolder(const FolderIdentity& one, const FolderIdentity& other)
{
    if (one.path && other.path)
        return CompareStringOrdinal(one.path, -1, other.path, -1, FALSE) == CSTR_EQUAL;
    return one.indexKnown && other.indexKnown && one.volume == other.volume &&
           one.indexHigh == other.indexHigh && one.indexLow == other.indexLow;
}

bool IsAncestor(const FolderWalk& walk, const FolderIdentity& identity)
{
    for (int i = 0; i < walk.depth; i++) {
        if (IsSameFolder(walk.ancestors[i], identity))
            return true;
    }
    return false;
}

// Walks one folder: files that open are offered to the filter, subfolders are
// walked in turn, each in enumeration order. A folder that is one of the
// folders being walked (a link back up the tree) ends there.
void WalkFolder(FolderWalk& walk, const wchar_t* folder)
{
    if (walk.depth >= maxFolderDepth)
        return;
    int prefixLength = 0;
    wchar_t* path = FolderPrefix(folder, &prefixLength);
    if (!path)
        return;
    FolderIdentity identity;
    IdentifyFolder(path, &identity);
    if (IsAncestor(walk, identity)) {
        FreeString(identity.path);
        FreeString(path);
        return;
    }
    // A folder whose identity is unknown matches no other but still counts
    // towards the depth, which ends a loop the check cannot see.
    walk.ancestors[walk.depth++] = identity;

    lstrcpyW(path + prefixLength, L"*.*");
    StringArray entries;
    ReadEntries(path, prefixLength, entries);
    for (int i = 0; i < entries.count; i++) {
        const wchar_t* entry = entries.At(i);
        lstrcpyW(path + prefixLength, entry + 1);
        if (OpensAsFile(path)) {
            Playlist& playlist = *walk.playlist;
            if (playlist.IsAllowed(path)) {
                Track* track = NewTrack(path);
                int before = walk.found->count;
                if (track)
                    walk.found->Push(track);
                if (walk.found->count == before)
                    FreeTrack(track);
            }
            playlist.modified = true;
        } else if (entry[0] == folderMark) {
            // Junctions, symbolic links and mount points are walked like any
            // folder: the ancestor check ends a link back up the tree, and
            // the depth limit whatever it cannot recognise.
            WalkFolder(walk, path);
        }
    }
    FreeEntries(entries);
    walk.depth--;
    FreeString(walk.ancestors[walk.depth].path);
    FreeString(path);
}

}  // namespace

int Playlist::InsertFolder(int position, const wchar_t* folder)
{
    if (!folder || !IsDirectory(folder))
        return 0;
    if (position < 0 || position > tracks.count)
        return 0;
    TrackArray found;
    FolderWalk* walk = (FolderWalk*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FolderWalk));
    if (!walk)
        return 0;
    walk->playlist = this;
    walk->found = &found;
    WalkFolder(*walk, folder);
    HeapFree(GetProcessHeap(), 0, walk);

    // The files go in from the position on in the order the walk met them.
    // The array grows by its usual steps, then the tail moves once.
    int before = tracks.count;
    int n = found.count;
    for (int i = 0; i < n; i++) {
        tracks.Push(0);
        if (tracks.count == before + i)
            break;
    }
    int room = tracks.count - before;
    memmove(tracks.items + position + room, tracks.items + position,
            (before - position) * sizeof(DWORD));
    for (int i = 0; i < room; i++)
        tracks.items[position + i] = (DWORD)found.At(i);
    // Tracks that found no room (the heap ran out) are dropped.
    for (int i = room; i < n; i++)
        FreeTrack(found.At(i));
    found.Clear();
    FollowInsert(position, room);
    return tracks.count - before;
}

void Playlist::ListFolder(const wchar_t* folder)
{
    Clear();
    if (!folder)
        return;
    int prefixLength = 0;
    wchar_t* path = FolderPrefix(folder, &prefixLength);
    if (!path)
        return;
    lstrcpyW(path + prefixLength, L"*.*");
    StringArray entries;
    ReadEntries(path, prefixLength, entries);
    for (int i = 0; i < entries.count; i++) {
        const wchar_t* name = entries.At(i) + 1;
        if (!IsAllowed(name))
            continue;
        lstrcpyW(path + prefixLength, name);
        InsertFile(path, tracks.count);
    }
    FreeEntries(entries);
    FreeString(path);
    if (tracks.count > 0)
        current = 0;
}
