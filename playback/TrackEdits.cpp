// The player's side of a playlist edit. The shuffle queue holds indices, so
// each entry is renumbered and those of removed tracks leave it; the history
// holds ids, which moves leave alone but removed tracks take with them. The
// stream that plays is not touched: a removed current track plays to its end.
// Removed tracks are not freed at once: those of the last edits are kept, with
// their kept lines and the places they had in the queue and the history, so
// that the window's undo puts back exactly what was there.
#include "playback/TrackEdits.h"
#include "app/App.h"
#include "app/PathText.h"
#include <string.h>

// What one edit took out, newest first. The block goes on with count tracks,
// their count old indices (ascending), and the (place, entry) pairs the
// history and then the queue lost.
struct ParkedEdit {
    ParkedEdit* older;
    int count;
    int listCount;    // the track count with them back
    wchar_t* head;    // the lines kept at the head, when the edit emptied the list
    int historyLost;  // pairs
    int queueLost;
};

// As many edits as the window can undo, and at most this many tracks in all.
static int const PARKED_EDITS = 64;
static int const PARKED_TRACKS = 0x40000;

// Lets go of the edit at link and every older one; the number of tracks they held.
static int FreeParked(ParkedEdit** link)
{
    int freed = 0;
    for (ParkedEdit* edit = *link; edit;) {
        ParkedEdit* older = edit->older;
        Track** tracks = (Track**)(edit + 1);
        for (int i = 0; i < edit->count; i++)
            FreeTrack(tracks[i]);
        freed += edit->count;
        FreeAll(2, edit->head, edit);
        edit = older;
    }
    *link = 0;
    return freed;
}

// Entries whose newIndex is -1 leave the list, their places and old values
// going to lost as pairs (room of them at most); the others are renumbered.
// How many pairs were kept.
static int FollowInQueue(IntArray& entries, const int* newIndex, int oldCount, int* lost, int room)
{
    int kept = 0;
    int left = 0;
    for (int i = 0; i < entries.count; i++) {
        int old = entries.At(i);
        int now = old >= 0 && old < oldCount ? newIndex[old] : -1;
        if (now != -1) {
            entries.items[kept++] = (DWORD)now;
        } else if (left < room) {
            lost[left * 2] = i;
            lost[left * 2 + 1] = old;
            left++;
        }
    }
    entries.count = kept;
    return left;
}

// Puts the pairs FollowInQueue or ForgetInHistory took back in their places
// (at the end when the list has grown shorter since). The next pair.
__attribute__((noinline)) static const int* PutBackEntries(IntArray& entries, const int* lost, int n)
{
    for (int i = 0; i < n; i++, lost += 2)
        entries.InsertAt(lost[0] < entries.count ? lost[0] : entries.count, lost[1]);
    return lost;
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
        } else {
            lost[left * 2] = i;
            lost[left * 2 + 1] = id;
            left++;
        }
    }
    history.count = kept;
    HeapFree(GetProcessHeap(), 0, gone);
    return left;
}

int ApplyTrackOrder(const int* order, int n)
{
    App* app = theApp;
    Playlist& playlist = app->playlist;
    IntArray& history = app->history;
    IntArray& queue = app->shuffle.entries;
    int oldCount = playlist.Count();
    // Reorder refuses a bad n before anything is read or written.
    if (n > oldCount)
        return -1;
    // The record the removed tracks are kept in, with room for the pairs the
    // queue (a track's one entry each) and the history lose.
    int out = oldCount - n;
    int* newIndex = (int*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)(oldCount + 1) * sizeof(int));
    ParkedEdit* edit = (ParkedEdit*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                              sizeof(ParkedEdit) + (SIZE_T)(out * 4 + history.count * 2) * sizeof(int));
    Track** removed = (Track**)(edit + 1);
    int* positions = (int*)(removed + out);
    int* lost = positions + out;
    int oldCurrent = playlist.current;
    bool done = newIndex && edit && playlist.Reorder(order, n, newIndex, removed, &edit->count);
    if (done) {
        Player& player = app->player;
        if (oldCurrent >= 0 && oldCurrent < oldCount && newIndex[oldCurrent] == -1)
            player.currentGone = true;
        if (player.pendingIndex >= 0 && player.pendingIndex < oldCount)
            player.pendingIndex = newIndex[player.pendingIndex];
        edit->historyLost = ForgetInHistory(history, removed, out, lost);
        edit->queueLost = FollowInQueue(queue, newIndex, oldCount, lost + edit->historyLost * 2, out);
    }
    if (done && out) {
        for (int i = 0, at = 0; i < oldCount; i++) {
            if (newIndex[i] == -1)
                positions[at++] = i;
        }
        edit->listCount = oldCount;
        if (!n) {
            edit->head = playlist.keptHead;
            playlist.keptHead = 0;
        }
        edit->older = app->parked;
        app->parked = edit;
        ParkedEdit** link = &app->parked;
        for (int depth = 0, total = 0; *link && ++depth <= PARKED_EDITS && (total += (*link)->count) <= PARKED_TRACKS;)
            link = &(*link)->older;
        FreeParked(link);
        edit = 0;
    }
    FreeAll(2, newIndex, edit);
    return done ? out : -1;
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

int RestoreParked(WPARAM n, LPARAM listCount)
{
    App* app = theApp;
    Playlist& playlist = app->playlist;
    ParkedEdit* edit = app->parked;
    if (!n)
        return listCount ? 0 : FreeParked(&app->parked);
    if (!edit || (WPARAM)edit->count != n || edit->listCount != listCount || playlist.Count() + (int)n != listCount)
        return 0;
    Track** tracks = (Track**)(edit + 1);
    int* positions = (int*)(tracks + n);
    if (!ApplyTrackInsert(tracks, positions, (int)n))
        return 0;
    if (edit->head) {
        FreeString(playlist.keptHead);
        playlist.keptHead = edit->head;
    }
    PutBackEntries(app->shuffle.entries, PutBackEntries(app->history, positions + n, edit->historyLost),
                   edit->queueLost);
    app->parked = edit->older;
    FreeString(edit);
    return (int)n;
}
