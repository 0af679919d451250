// The playlist file "kiv.m3u": one path per line, loaded at start-up and
// written back at close when the list changed.
#include "playlist/PlaylistFile.h"
#include "playlist/Playlist.h"
#include "playlist/TextLineFile.h"
#include "app/App.h"
#include "app/PathText.h"

void Playlist::LoadFile(const wchar_t* path)
{
    Clear();
    TextLineFile file(CP_ACP);
    file.Read(path);
    for (int i = 0; i < file.lines.count; i++) {
        const wchar_t* line = file.lines.At(i);
        // The filter is asked first: it costs no system call, and directive
        // lines of the extended form never reach the disk. A line that passes
        // both tests becomes the track's path as it is, without a copy and
        // without a second open.
        if (!IsAllowed(line) || !OpensAsFile(line))
            continue;
        wchar_t* taken = file.TakeLine(i);
        Track* track = NewTrackOwning(taken);
        if (!track) {
            FreeString(taken);
            continue;
        }
        if (!PlaceTrack(track, tracks.count))
            FreeTrack(track);
    }
    if (tracks.count > 0)
        current = 0;
}

bool Playlist::SaveFile(const wchar_t* path)
{
    TextLineFile file(CP_ACP);
    for (int i = 0; i < tracks.count; i++) {
        wchar_t* copy = DuplicateString(tracks.At(i)->path);
        int before = file.lines.count;
        if (copy)
            file.lines.Push(copy);
        // A list that could not be copied whole is not written: a shorter
        // file would lose tracks.
        if (file.lines.count == before) {
            FreeString(copy);
            return false;
        }
    }
    if (!file.Write(path))
        return false;
    modified = false;
    return true;
}

void LoadStartupPlaylist()
{
    Playlist& playlist = theApp->playlist;
    wchar_t* path = ProfilePath(L"kiv.m3u");
    playlist.Clear();
    if (path) {
        if (OpensAsFile(path))
            playlist.LoadFile(path);
        else if (IsDirectory(path))
            playlist.ListFolder(path);
    }
    playlist.modified = false;
    FreeString(path);
}

void AutoSavePlaylist()
{
    Playlist& playlist = theApp->playlist;
    if (!playlist.modified || !playlist.autoSave)
        return;
    wchar_t* path = ProfilePath(L"kiv.m3u");
    if (path)
        playlist.SaveFile(path);
    FreeString(path);
}
