// Folder import: a whole folder tree inserted at one position, and one folder
// listed into an empty playlist at start-up.
#include "playlist/Playlist.h"
#include "app/PathText.h"
#include <string.h>

namespace {

// Deeper trees are not walked further; the limit also bounds the stack the
// walk uses. Paths longer than the system's longest path are never built.
int const maxFolderDepth = 128;
int const maxPathUnits = 32767;

struct FolderIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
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

// The volume and file index of a folder: the same folder reached through a
// link (a junction, a symbolic link, or a Unix link under Wine, which shows
// as a plain folder) gives the same identity.
bool IdentifyFolder(const wchar_t* folder, FolderIdentity* identity)
{
    HANDLE handle = CreateFileW(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (known) {
        identity->volume = info.dwVolumeSerialNumber;
        identity->indexHigh = info.nFileIndexHigh;
        identity->indexLow = info.nFileIndexLow;
    }
    return known;
}

bool IsAncestor(const FolderWalk& walk, const FolderIdentity& identity)
{
    for (int i = 0; i < walk.depth; i++) {
        const FolderIdentity& other = walk.ancestors[i];
        if (other.volume == identity.volume && other.indexHigh == identity.indexHigh &&
            other.indexLow == identity.indexLow)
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
    bool identified = IdentifyFolder(path, &identity);
    if (identified && IsAncestor(walk, identity)) {
        FreeString(path);
        return;
    }
    // A folder whose identity is unknown still counts towards the depth.
    if (!identified)
        memset(&identity, 0xFF, sizeof(identity));
    walk.ancestors[walk.depth++] = identity;

    lstrcpyW(path + prefixLength, L"*.*");
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(entry.cFileName))
                continue;
            int nameLength = lstrlenW(entry.cFileName);
            if (nameLength > MAX_PATH - 1 || prefixLength + nameLength >= maxPathUnits)
                continue;
            memcpy(path + prefixLength, entry.cFileName, (nameLength + 1) * sizeof(wchar_t));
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
            } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // Junctions and symbolic links inside the tree are not followed:
                // they may lead back up the tree or anywhere else on the disk.
                WalkFolder(walk, path);
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    walk.depth--;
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

    // Every file goes in at the same position, each pushing those before it
    // up: the files end in the reverse of the order the walk met them. The
    // array grows by its usual steps, then the tail moves once.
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
        tracks.items[position + i] = (DWORD)found.At(n - 1 - i);
    // Tracks that found no room (the heap ran out) are dropped.
    for (int i = 0; i < n - room; i++)
        FreeTrack(found.At(i));
    found.Clear();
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
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(entry.cFileName) || !IsAllowed(entry.cFileName))
                continue;
            int nameLength = lstrlenW(entry.cFileName);
            if (nameLength > MAX_PATH - 1 || prefixLength + nameLength >= maxPathUnits)
                continue;
            memcpy(path + prefixLength, entry.cFileName, (nameLength + 1) * sizeof(wchar_t));
            InsertFile(path, tracks.count);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    FreeString(path);
    if (tracks.count > 0)
        current = 0;
}
