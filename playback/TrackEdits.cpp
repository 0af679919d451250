// The player's side of a playlist edit. The shuffle queue holds indices, so
// each entry is renumbered and those of removed tracks leave it; the history
// holds ids, which moves leave alone but removed tracks take with them. The
// stream that plays is not touched: a removed current track plays to its end.
// Removed tracks are not freed at once: the last edits' are kept, with their
// kept lines and the places they had in the queue and the history, so that
// the window's undo puts back exactly what was there.
#include "playback/TrackEdits.h"
#include "app/App.h"
#include "app/PathText.h"
#include <string.h>

// What one edit took out, newest first. The block goes on with count
// positions (ascending, the tracks' old indices), count tracks, and the
// (place, entry) pairs the history and then the queue lost.
struct ParkedEdit {
    ParkedEdit* older;
    int count;
    int listCount;    // the track count with them back
    wchar_t* head;    // the lines kept at the head when the edit emptied the list
    int historyLost;  // pairs
    int queueLost;
};

static ParkedEdit* parked;

// As many edits as the window can undo, and at most this many tracks in all.
static int const PARKED_EDITS = 64;
static int const PARKED_TRACKS = 0x40000;

static int* PositionsOf(ParkedEdit* edit) { return (int*)(edit + 1); }
static Track** TracksOf(ParkedEdit* edit) { return (Track**)(PositionsOf(edit) + edit->count); }
static int* LostOf(ParkedEdit* edit) { return (int*)(TracksOf(edit) + edit->count); }

// Frees edit and every older one; the number of tracks they held.
static int FreeParked(ParkedEdit* edit)
{
    int freed = 0;
    while (edit) {
        ParkedEdit* older = edit->older;
        for (int i = 0; i < edit->count; i++)
            FreeTrack(TracksOf(edit)[i]);
        freed += edit->count;
        FreeAll(2, edit->head, edit);
        edit = older;
    }
    return freed;
}

// Entries whose newIndex is -1 leave the list (the place and the old value of
// each go to lost, when given); the others are renumbered. How many left.
static int FollowInQueue(IntArray& entries, const int* newIndex, int oldCount, int* lost)
{
    int kept = 0;
    int left = 0;
    for (int i = 0; i < entries.count; i++) {
        int old = entries.At(i);
        int now = old >= 0 && old < oldCount ? newIndex[old] : -1;
        if (now != -1) {
            entries.items[kept++] = (DWORD)now;
        } else if (lost) {
            lost[left * 2] = i;
            lost[left * 2 + 1] = old;
            left++;
        }
    }
    entries.count = kept;
    return left;
}

// Puts the pairs FollowInQueue or ForgetInHistory took back in their places
// (at the end when the list has grown shorter since).
static void PutBackEntries(IntArray& entries, const int* lost, int n)
{
    for (int i = 0; i < n; i++) {
        int at = lost[i * 2];
        entries.InsertAt(at < entries.count ? at : entries.count, lost[i * 2 + 1]);
    }
}

// Ids grow one by one from 1, so a bit per id up to the last one given marks
// the removed tracks in one block, looked up in constant time per history entry.
static int ForgetInHistory(IntArray& history, Track** removed, int removedCount, int* lost)
{
    if (removedCount <= 0 || history.count <= 0)
        return 0;
    SIZE_T bytes = (SIZE_T)nextTrackId / 8 + 1;
    unsigned char* gone = (unsigned char*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    if (!gone) {
        // Without the block the history is let go whole: a stale id would name
        // no track, but a wrong one must never be played back.
        history.Clear();
        return 0;
    }
    for (int i = 0; i < removedCount; i++) {
        int id = removed[i]->id;
        if (id > 0 && id <= nextTrackId)
            gone[id >> 3] |= (unsigned char)(1 << (id & 7));
    }
    int kept = 0;
    int left = 0;
    for (int i = 0; i < history.count; i++) {
        int id = history.At(i);
        bool isGone = id > 0 && id <= nextTrackId && (gone[id >> 3] & (1 << (id & 7)));
        if (!isGone) {
            history.items[kept++] = (DWORD)id;
        } else if (lost) {
            lost[left * 2] = i;
            lost[left * 2 + 1] = id;
            left++;
        }
    }
    history.count = kept;
    HeapFree(GetProcessHeap(), 0, gone);
    return left;
}

// Keeps the tracks an edit removed as the newest parked edit, and lets go of
// the oldest ones beyond the bounds.
static void Park(ParkedEdit* edit, Track** removed, const int* newIndex, int oldCount)
{
    Playlist& playlist = theApp->playlist;
    if (playlist.Count() == 0) {
        edit->head = playlist.keptHead;
        playlist.keptHead = 0;
    }
    for (int i = 0, at = 0; i < oldCount; i++) {
        if (newIndex[i] == -1)
            PositionsOf(edit)[at++] = i;
    }
    memcpy(TracksOf(edit), removed, (SIZE_T)edit->count * sizeof(Track*));
    edit->older = parked;
    parked = edit;
    ParkedEdit** link = &parked;
    for (int depth = 0, total = 0; *link; link = &(*link)->older) {
        total += (*link)->count;
        if (++depth > PARKED_EDITS || total > PARKED_TRACKS)
            break;
    }
    FreeParked(*link);
    *link = 0;
}

int ApplyTrackOrder(const int* order, int n)
{
    Playlist& playlist = theApp->playlist;
    int oldCount = playlist.Count();
    // Reorder refuses a bad n before anything is read or written.
    if (n > oldCount)
        return -1;
    int* newIndex = (int*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)(oldCount + 1) * sizeof(int));
    Track** removed = (Track**)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                         (SIZE_T)(oldCount - n + 1) * sizeof(Track*));
    IntArray& history = theApp->history;
    IntArray& queue = theApp->shuffle.entries;
    // Room for what the edit takes out: two words a track, and a pair for
    // each history entry and for each track's one queue entry.
    int most = oldCount - n;
    ParkedEdit* edit = most ? (ParkedEdit*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                                     sizeof(ParkedEdit) + (SIZE_T)(most * 4 + history.count * 2) * sizeof(int))
                            : 0;
    int oldCurrent = playlist.current;
    int removedCount = 0;
    bool done = newIndex && removed && playlist.Reorder(order, n, newIndex, removed, &removedCount);
    if (done) {
        Player& player = theApp->player;
        if (oldCurrent >= 0 && oldCurrent < oldCount && newIndex[oldCurrent] == -1)
            player.currentGone = true;
        if (player.pendingIndex >= 0 && player.pendingIndex < oldCount)
            player.pendingIndex = newIndex[player.pendingIndex];
        if (edit)
            edit->count = removedCount;
        int* lost = edit ? LostOf(edit) : 0;
        int historyLost = ForgetInHistory(history, removed, removedCount, lost);
        int queueLost = FollowInQueue(queue, newIndex, oldCount, lost ? lost + historyLost * 2 : 0);
        if (edit) {
            edit->historyLost = historyLost;
            edit->queueLost = queueLost;
            edit->listCount = oldCount;
            Park(edit, removed, newIndex, oldCount);
            edit = 0;
        } else if (removedCount) {
            // Without its record the edit cannot be taken back, and no older
            // one may be taken back in its place.
            for (int i = 0; i < removedCount; i++)
                FreeTrack(removed[i]);
            FreeParked(parked);
            parked = 0;
        }
        if (!playlist.Count()) {
            FreeString(playlist.keptHead);
            playlist.keptHead = 0;
        }
    }
    FreeAll(3, newIndex, removed, edit);
    return done ? removedCount : -1;
}

int RestoreParked(int n, int listCount)
{
    Playlist& playlist = theApp->playlist;
    ParkedEdit* edit = parked;
    if (!edit || edit->count != n || edit->listCount != listCount || playlist.Count() + n != listCount
        || !ApplyTrackInsert(TracksOf(edit), PositionsOf(edit), n))
        return 0;
    if (edit->head) {
        FreeString(playlist.keptHead);
        playlist.keptHead = edit->head;
    }
    int* lost = LostOf(edit);
    PutBackEntries(theApp->history, lost, edit->historyLost);
    PutBackEntries(theApp->shuffle.entries, lost + edit->historyLost * 2, edit->queueLost);
    parked = edit->older;
    HeapFree(GetProcessHeap(), 0, edit);
    return n;
}

int ForgetParked()
{
    int freed = FreeParked(parked);
    parked = 0;
    return freed;
}

bool ApplyTrackInsert(Track** added, const int* positions, int n)
{
    Playlist& playlist = theApp->playlist;
    int before = playlist.Count();
    // The caller keeps n within what an array can hold beside the list.
    if (n <= 0)
        return false;
    int total = before + n;
    // The tracks go in at the end, then one new order puts them in their
    // places: the same pass as every other edit, with everything following.
    int* order = (int*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)total * sizeof(int));
    if (!order || !playlist.tracks.Reserve(total)) {
        FreeAll(1, order);
        return false;
    }
    for (int i = 0; i < n; i++)
        playlist.tracks.Push(added[i]);
    int next = 0;
    for (int at = 0, old = 0; at < total; at++)
        order[at] = next < n && positions[next] == at ? before + next++ : old++;
    // Every position was met on the way only when they ascend strictly within
    // the new list; otherwise the order is refused as it stands.
    bool done = next == n && ApplyTrackOrder(order, total) >= 0;
    if (!done)
        playlist.tracks.count = before;  // the tracks stay the caller's
    FreeAll(1, order);
    return done;
}
