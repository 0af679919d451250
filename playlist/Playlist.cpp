// The playlist model: tracks in play order, ids that are never reused, the
// extension filter, and the rule that changes set the modified flag.
// When the heap runs out, the track that could not be made is simply not added.
#include "playlist/Playlist.h"
#include "app/LongPath.h"
#include "app/PathText.h"

int nextTrackId = 0;

Track* NewTrackOwning(wchar_t* path)
{
    if (!path)
        return 0;
    Track* track = (Track*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Track));
    if (!track)
        return 0;
    track->path = path;
    track->id = ++nextTrackId;
    return track;
}

Track* NewTrack(const wchar_t* path)
{
    wchar_t* copy = DuplicateString(path);
    Track* track = NewTrackOwning(copy);
    if (!track)
        FreeString(copy);
    return track;
}

void FreeTrack(Track* track)
{
    if (track)
        FreeAll(3, track->path, track->kept, track);
}

int KeptLineCount(const wchar_t* kept)
{
    int count = 0;
    for (const wchar_t* line = kept; line && *line; line += lstrlenW(line) + 1)
        count++;
    return count;
}

bool OpensAsFile(const wchar_t* path)
{
    if (!path)
        return false;
    // No access rights asked for: only whether the name opens as a file. A
    // folder needs FILE_FLAG_BACKUP_SEMANTICS to open, so it answers false.
    wchar_t* longForm = LongPathForm(path);
    HANDLE file = CreateFileW(longForm ? longForm : path, 0, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    FreeString(longForm);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

Playlist::Playlist()
    : autoSave(true), modified(false), current(-1), menuTracks(20), partlyLoaded(false),
      keptHead(0), inserted(0)
{
}

Playlist::~Playlist()
{
    Clear();
    for (int i = 0; i < extensions.count; i++)
        FreeString(extensions.At(i));
    extensions.Clear();
}

void Playlist::Clear()
{
    for (int i = 0; i < tracks.count; i++)
        FreeTrack(tracks.At(i));
    tracks.Clear();
    FreeString(keptHead);
    keptHead = 0;
    modified = true;
    current = -1;
}

int Playlist::UnloadedCount() const
{
    int count = KeptLineCount(keptHead);
    for (int i = 0; i < tracks.count; i++) {
        const wchar_t* kept = tracks.At(i)->kept;
        if (kept)
            count += KeptLineCount(kept);
    }
    return count;
}

void Playlist::FollowInsert(int position, int count)
{
    if (count <= 0)
        return;
    if (current >= position)
        current += count;
    if (inserted)
        inserted(position, count);
}

bool Playlist::PlaceTrack(Track* track, int position)
{
    int before = tracks.count;
    tracks.InsertAt(position, track);
    return tracks.count > before;
}

void Playlist::InsertFile(const wchar_t* path, int position)
{
    if (position < 0 || position > tracks.count)
        return;
    if (OpensAsFile(path) && IsAllowed(path)) {
        Track* track = NewTrack(path);
        if (track && !PlaceTrack(track, position))
            FreeTrack(track);
        else if (track)
            FollowInsert(position, 1);
    }
    modified = true;
}

bool Playlist::IsAllowed(const wchar_t* name) const
{
    if (!name)
        return false;
    // The extension part is the text from the last dot of the whole string
    // (the whole string when it has none), found in place rather than on a
    // copy: this runs for every line of a playlist that is loaded. It is
    // compared as Windows compares file names, without regard to case.
    const wchar_t* part = name;
    for (const wchar_t* p = name; *p; p = CharNextW(p)) {
        if (*p == L'.')
            part = p;
    }
    for (int i = 0; i < extensions.count; i++) {
        const wchar_t* extension = extensions.At(i);
        if (extension && CompareStringOrdinal(part, -1, extension, -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

int Playlist::IndexOfId(int id) const
{
    for (int i = 0; i < tracks.count; i++) {
        if (tracks.At(i)->id == id)
            return i;
    }
    return -1;
}

Track* Playlist::TrackAt(int index) const
{
    return tracks.At(index);
}
