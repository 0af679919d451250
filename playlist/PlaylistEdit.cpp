// Edits that take tracks out of the list or put them in another order. They all
// come down to one pass over a new order of the old indices, so a list of
// 100,000 tracks is edited in linear time whatever the shape of the edit.
#include "playlist/Playlist.h"
#include "app/PathText.h"
#include <string.h>

static int* AllocInts(int count)
{
    SIZE_T bytes = (SIZE_T)(count > 0 ? count : 1) * sizeof(int);
    return (int*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

void FreeInts(int* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

bool Playlist::IsAscendingSet(const int* indices, int n) const
{
    if (n < 0 || n > tracks.count || (n > 0 && !indices))
        return false;
    int last = -1;
    for (int i = 0; i < n; i++) {
        if (indices[i] <= last || indices[i] >= tracks.count)
            return false;
        last = indices[i];
    }
    return true;
}

int* Playlist::OrderWithout(const int* ascending, int n, int* orderCount) const
{
    if (!IsAscendingSet(ascending, n))
        return 0;
    int count = tracks.count;
    int* order = AllocInts(count - n);
    if (!order)
        return 0;
    int kept = 0;
    int next = 0;  // the next listed index to skip
    for (int i = 0; i < count; i++) {
        if (next < n && ascending[next] == i)
            next++;
        else
            order[kept++] = i;
    }
    *orderCount = kept;
    return order;
}

int* Playlist::OrderMoving(const int* ascending, int n, int position) const
{
    int count = tracks.count;
    if (!IsAscendingSet(ascending, n) || position < 0 || position > count)
        return 0;
    int* order = AllocInts(count);
    if (!order)
        return 0;
    // The moved tracks go, in their order, where the gap before position is
    // once they have been taken out: before the first track left at or after it.
    int at = 0;
    int next = 0;
    bool placed = false;
    for (int i = 0; i <= count; i++) {
        bool moved = i < count && next < n && ascending[next] == i;
        if (!placed && i >= position && !moved) {
            for (int k = 0; k < n; k++)
                order[at++] = ascending[k];
            placed = true;
        }
        if (i == count)
            break;
        if (moved)
            next++;
        else
            order[at++] = i;
    }
    return order;
}

bool Playlist::Reorder(const int* order, int n, int* newIndex, Track** removed, int* removedCount)
{
    int count = tracks.count;
    if (n < 0 || n > count || (n > 0 && !order) || !newIndex || !removed || !removedCount)
        return false;
    for (int i = 0; i < count; i++)
        newIndex[i] = -1;
    for (int i = 0; i < n; i++) {
        int old = order[i];
        if (old < 0 || old >= count || newIndex[old] != -1)
            return false;
        newIndex[old] = i;
    }
    Track** kept = (Track**)AllocInts(n);
    if (!kept)
        return false;
    for (int i = 0; i < n; i++)
        kept[i] = tracks.At(order[i]);
    int out = 0;
    for (int i = 0; i < count; i++) {
        if (newIndex[i] == -1)
            removed[out++] = tracks.At(i);
    }
    *removedCount = out;
    memcpy(tracks.items, kept, (SIZE_T)n * sizeof(Track*));
    tracks.count = n;
    FreeInts((int*)kept);
    // A removed track takes the lines kept after it along; those at the head
    // of a list emptied are the caller's to keep or let go (ApplyTrackOrder).

    // The current track keeps its place in the new order; when it was taken
    // out, the first track that followed it and stays becomes current.
    if (current >= 0 && current < count) {
        int now = newIndex[current];
        for (int i = current + 1; now == -1 && i < count; i++)
            now = newIndex[i];
        current = now;
    } else {
        current = -1;
    }
    modified = true;
    return true;
}

int Playlist::DropKeptLines()
{
    int dropped = KeptLineCount(keptHead);
    FreeString(keptHead);
    keptHead = 0;
    for (int i = 0; i < tracks.count; i++) {
        Track* track = tracks.At(i);
        dropped += KeptLineCount(track->kept);
        FreeString(track->kept);
        track->kept = 0;
    }
    if (dropped)
        modified = true;
    return dropped;
}
