// The module's only way to the player: requests sent, and commands posted, to
// the host window. Answers from the host are checked before they are used.
#pragma once
#include <windows.h>

class HostLink {
public:
    HWND window;

    int Count() const;
    int Current() const;                      // -1 when there is none
    wchar_t* TrackPathAlloc(int index) const; // heap block the caller frees; null when missing
    // Whole paths from first on into text, one after another; how many (0 when
    // the host refused or none fits).
    int TrackPaths(int first, wchar_t* text, int units) const;
    bool IsModified() const;
    int UnloadedCount() const;                // lines of the playlist file the player could not load
    // The player's accepted extensions joined by ";"; heap block the caller
    // frees; null when the player does not tell.
    wchar_t* AllowExtAlloc() const;
    bool Save() const;                        // true when the playlist file was written
    int InsertFile(int position, const wchar_t* path) const;
    int InsertFolder(int position, const wchar_t* folder) const;
    int Insert(int position, const wchar_t* path) const;  // a folder or a file, by what is on disk
    // Edits; each returns what the host answered: the number of tracks it
    // acted on, 0 when it refused.
    // A new order of count old indices; the tracks left out are removed.
    int SetOrder(const int* order, int count) const;
    int DropUnloaded() const;  // the lines the player kept without loading, forgotten
    int RestoreTracks(const int* positions, int count, wchar_t* const* paths) const;
    // The count tracks the newest edit that removed any took out, back as they
    // were (with the lines the player kept after them); listCount is the count
    // with them back. ForgetRemoved lets go of every removed track kept so.
    int RestoreRemoved(int count, int listCount) const;
    void ForgetRemoved() const;
    void Command(UINT id) const;              // one of the player's menu commands
    void PlayTrack(int index) const;
    // The current track's place in milliseconds; 0 when there is none or the player cannot tell.
    int PositionMs() const;
    int LengthMs() const;
    bool SeekTo(int ms) const;
    bool SeekBy(int ms) const;
};
