// The one ordered list of tracks, with the current index, the modified flag,
// the extension filter and the two settings other parts read.
#pragma once
#include "app/GrowArray.h"
#include "playlist/Track.h"

class TextLineFile;

// True when path opens as an existing file (a folder does not).
bool OpensAsFile(const wchar_t* path);

class Playlist : public Object {
public:
    Playlist();
    ~Playlist();  // frees every track, its path and the extension strings

    StringArray extensions;  // owned strings, e.g. ".mp3"
    bool autoSave;
    TrackArray tracks;       // owned tracks
    bool modified;
    int current;
    int menuTracks;
    // True when the stored list could not be read whole at start-up: the file
    // is there but could not be opened (another program held it) or read to
    // its end. Such a file is never written over unasked, only by an explicit
    // save, which clears this.
    bool partlyLoaded;
    // Lines of the playlist file before its first loaded track that were not
    // loaded, in the form of Track::kept; written back at the head.
    wchar_t* keptHead;
    // Called after tracks were put in, so that other lists of track indices
    // (the shuffle queue) go on naming the same tracks; null for none.
    void (*inserted)(int position, int count);

    int Count() const { return tracks.count; }
    // The lines of the playlist file that were kept without being loaded.
    int UnloadedCount() const;
    void Clear();
    void InsertFile(const wchar_t* path, int position);
    bool IsAllowed(const wchar_t* name) const;
    int IndexOfId(int id) const;
    Track* TrackAt(int index) const;
    // Puts track at position (0 to Count()); false, leaving the track to the
    // caller, when the array could not grow.
    bool PlaceTrack(Track* track, int position);
    // After count tracks were put in at position: current, and the indices
    // the inserted hook keeps, move with the tracks they named.
    void FollowInsert(int position, int count);

    // Playlist file. LoadFile sets partlyLoaded when a file that is there
    // could not be read whole; lines it does not load are kept after the
    // track before them (keptHead before the first) and SaveFile writes them
    // back in their places.
    void LoadFile(const wchar_t* path);
    // Writes the list and clears modified and partlyLoaded; returns false,
    // keeping both, when the file could not be written.
    bool SaveFile(const wchar_t* path);

    // Edits (PlaylistEdit). An order lists old indices, each at most once, in
    // their new order; tracks it leaves out are removed.
    // True when indices are strictly ascending track indices, n of them.
    bool IsAscendingSet(const int* indices, int n) const;
    // New order without the n tracks of an ascending set (its length in
    // *orderCount); null for a bad set or out of memory. FreeInts releases it.
    int* OrderWithout(const int* ascending, int n, int* orderCount) const;
    // New order of every track with those of an ascending set moved, in their
    // order, before the first other track at or after position (0 to Count()):
    // what dragging them there asks for as a new order.
    int* OrderMoving(const int* ascending, int n, int position) const;
    // Applies order. newIndex (Count() slots) receives each old index's new
    // one, -1 for a removed track. Removed tracks go to removed (Count() - n
    // slots), the caller's to free, their number to removedCount. current
    // follows its track, or the one that followed it when it was removed (-1
    // when none did). keptHead is left as it is, also when n is 0. Sets modified. False, nothing changed, for a bad order
    // or when memory ran out.
    bool Reorder(const int* order, int n, int* newIndex, Track** removed, int* removedCount);
    // Forgets every line kept without being loaded; their number. Sets
    // modified when there were any.
    int DropKeptLines();

    // Folder import.
    int InsertFolder(int position, const wchar_t* folder);
    void ListFolder(const wchar_t* folder);

private:
    // Keeps lines from to before to of file after the last track (at the
    // head while there is none).
    void KeepRun(const TextLineFile& file, int from, int to);
};

// Releases an order or index block the edits above handed out.
void FreeInts(int* block);
