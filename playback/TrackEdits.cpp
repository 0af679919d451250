// The player's side of a playlist edit. The shuffle queue holds indices, so
// each entry is renumbered and those of removed tracks leave it; the history
// holds ids, which moves leave alone but removed tracks take with them. The
// stream that plays is not touched: a removed current track plays to its end.
#include "playback/TrackEdits.h"
#include "app/App.h"

static void FollowInQueue(ShuffleQueue& queue, const int* newIndex, int oldCount)
{
    IntArray& entries = queue.entries;
    int kept = 0;
    for (int i = 0; i < entries.count; i++) {
        int old = entries.At(i);
        int now = old >= 0 && old < oldCount ? newIndex[old] : -1;
        if (now != -1)
            entries.items[kept++] = (DWORD)now;
    }
    entries.count = kept;
}

// Ids grow one by one from 1, so a bit per id up to the last one given marks
// the removed tracks in one block, looked up in constant time per history entry.
static void ForgetInHistory(IntArray& history, Track** removed, int removedCount)
{
    if (removedCount <= 0 || history.count <= 0)
        return;
    SIZE_T bytes = (SIZE_T)nextTrackId / 8 + 1;
    unsigned char* gone = (unsigned char*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    if (!gone) {
        // Without the block the history is let go whole: a stale id would name
        // no track, but a wrong one must never be played back.
        history.Clear();
        return;
    }
    for (int i = 0; i < removedCount; i++) {
        int id = removed[i]->id;
        if (id > 0 && id <= nextTrackId)
            gone[id >> 3] |= (unsigned char)(1 << (id & 7));
    }
    int kept = 0;
    for (int i = 0; i < history.count; i++) {
        int id = history.At(i);
        bool isGone = id > 0 && id <= nextTrackId && (gone[id >> 3] & (1 << (id & 7)));
        if (!isGone)
            history.items[kept++] = (DWORD)id;
    }
    history.count = kept;
    HeapFree(GetProcessHeap(), 0, gone);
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
    int oldCurrent = playlist.current;
    int removedCount = 0;
    bool done = newIndex && removed && playlist.Reorder(order, n, newIndex, removed, &removedCount);
    if (done) {
        Player& player = theApp->player;
        if (oldCurrent >= 0 && oldCurrent < oldCount && newIndex[oldCurrent] == -1)
            player.currentGone = true;
        if (player.pendingIndex >= 0 && player.pendingIndex < oldCount)
            player.pendingIndex = newIndex[player.pendingIndex];
        FollowInQueue(theApp->shuffle, newIndex, oldCount);
        ForgetInHistory(theApp->history, removed, removedCount);
        for (int i = 0; i < removedCount; i++)
            FreeTrack(removed[i]);
    }
    FreeAll(2, newIndex, removed);
    return done ? removedCount : -1;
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
