// The playlist file "kiv.m3u": one path per line, loaded at start-up (after
// finishing a save that was cut short) and written back at close when the
// list changed and the file was read whole. Lines that name no file that opens
// now are kept and written back in their places, so a drive that is offline
// at start loses nothing.
#include "playlist/PlaylistFile.h"
#include "playlist/Playlist.h"
#include "playlist/TextLineFile.h"
#include "app/App.h"
#include "app/PathText.h"

namespace {

// True when an open failed because nothing of that name is there; any other
// failure (sharing, access, a device error) means a file may be there.
bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// New list of kept lines (see Track::kept): lines from to before to of
// file, empty ones left out. Null when none is left; *failed is set when
// some are but the heap has no room for them.
wchar_t* KeepLines(const TextLineFile& file, int from, int to, bool* failed)
{
    int units = 1;
    for (int i = from; i < to; i++) {
        const wchar_t* line = file.lines.At(i);
        if (line && *line)
            units += lstrlenW(line) + 1;
    }
    if (units == 1)
        return 0;
    wchar_t* kept = AllocString(units);
    if (!kept) {
        *failed = true;
        return 0;
    }
    wchar_t* out = kept;
    for (int i = from; i < to; i++) {
        const wchar_t* line = file.lines.At(i);
        if (line && *line) {
            lstrcpyW(out, line);
            out += lstrlenW(line) + 1;
        }
    }
    return kept;
}

// Copies of the kept lines go to the end of lines; false when one could not
// be added.
bool PushKept(StringArray& lines, const wchar_t* kept)
{
    for (const wchar_t* line = kept; line && *line; line += lstrlenW(line) + 1) {
        wchar_t* copy = DuplicateString(line);
        int before = lines.count;
        if (copy)
            lines.Push(copy);
        if (lines.count == before) {
            FreeString(copy);
            return false;
        }
    }
    return true;
}

}  // namespace

void Playlist::KeepRun(const TextLineFile& file, int from, int to)
{
    bool failed = false;
    wchar_t* kept = KeepLines(file, from, to, &failed);
    // Lines the heap has no room for would be missing from the next write.
    if (failed)
        partlyLoaded = true;
    if (!kept)
        return;
    wchar_t** slot = tracks.count > 0 ? &tracks.At(tracks.count - 1)->kept : &keptHead;
    FreeString(*slot);
    *slot = kept;
}

void Playlist::LoadFile(const wchar_t* path)
{
    Clear();
    TextLineFile file(CP_ACP);
    if (file.Read(path))
        partlyLoaded = !file.complete;
    else
        partlyLoaded = !IsMissing(GetLastError());
    // Lines that do not load (a drive or share that is offline now, a file
    // that is missing, a directive, an extension not accepted) stay with the
    // track before them, so that a save puts them back where they were.
    int run = 0;  // the first line not yet loaded or kept
    for (int i = 0; i < file.lines.count; i++) {
        const wchar_t* line = file.lines.At(i);
        // The filter is asked first: it costs no system call, and directive
        // lines of the extended form never reach the disk. A line that passes
        // both tests becomes the track's path as it is, without a copy and
        // without a second open.
        if (!IsAllowed(line) || !OpensAsFile(line))
            continue;
        KeepRun(file, run, i);
        run = i + 1;
        // A track the heap has no room for is missing from the list, so the
        // list no longer holds the whole file.
        wchar_t* taken = file.TakeLine(i);
        Track* track = NewTrackOwning(taken);
        if (!track) {
            FreeString(taken);
            partlyLoaded = true;
            continue;
        }
        if (!PlaceTrack(track, tracks.count)) {
            FreeTrack(track);
            partlyLoaded = true;
        }
    }
    KeepRun(file, run, file.lines.count);
    if (tracks.count > 0)
        current = 0;
}

bool Playlist::SaveFile(const wchar_t* path)
{
    TextLineFile file(CP_ACP);
    // A list that could not be copied whole is not written: a shorter file
    // would lose tracks or the lines kept with them.
    if (!PushKept(file.lines, keptHead))
        return false;
    for (int i = 0; i < tracks.count; i++) {
        Track* track = tracks.At(i);
        wchar_t* copy = DuplicateString(track->path);
        int before = file.lines.count;
        if (copy)
            file.lines.Push(copy);
        if (file.lines.count == before) {
            FreeString(copy);
            return false;
        }
        if (!PushKept(file.lines, track->kept))
            return false;
    }
    if (!file.Write(path))
        return false;
    modified = false;
    partlyLoaded = false;
    return true;
}

void LoadStartupPlaylist()
{
    Playlist& playlist = theApp->playlist;
    wchar_t* path = ProfilePath(L"kiv.m3u");
    playlist.Clear();
    playlist.partlyLoaded = false;
    // A save into a file with more than one name that was cut short left the
    // whole list beside it: it goes back into the file first, or, when the
    // file cannot take it now, the list is read from there.
    wchar_t* unfinished = path ? TextLineFile::FinishCutWrite(path) : 0;
    if (unfinished) {
        playlist.LoadFile(unfinished);
    } else if (path) {
        if (OpensAsFile(path)) {
            playlist.LoadFile(path);
        } else if (IsDirectory(path)) {
            playlist.ListFolder(path);
        } else if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ||
                   !IsMissing(GetLastError())) {
            // Something of that name is there but does not open even to be
            // looked at: it is left alone like a file that cannot be read.
            playlist.partlyLoaded = true;
        }
    }
    playlist.modified = false;
    FreeString(unfinished);
    FreeString(path);
}

void AutoSavePlaylist()
{
    // A stored list that was not read whole would lose the tracks that were
    // not read; only an explicit save may write over it.
    Playlist& playlist = theApp->playlist;
    if (!playlist.modified || !playlist.autoSave || playlist.partlyLoaded)
        return;
    wchar_t* path = ProfilePath(L"kiv.m3u");
    if (path)
        playlist.SaveFile(path);
    FreeString(path);
}
