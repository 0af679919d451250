// The list-editing requests. They carry pointers into the module's memory, so
// they are taken only from the player's own thread while the module is loaded
// (from anywhere else those numbers mean nothing here, and posted requests
// would have no sender to tell); what they point to is checked, then copied once,
// and the copy is checked whole before the list changes at all.
#include "extension/EditRequests.h"
#include "extension/CallerMemory.h"
#include "extension/HostRequests.h"
#include "extension/RequestSender.h"
#include "app/App.h"
#include "app/Messages.h"
#include "playback/TrackEdits.h"
#include <string.h>

// The most units a restore may carry: 100,000 paths of 2,000 units is far
// below it, and twice it still fits a 32-bit size in bytes.
static int const RESTORE_UNITS_MAX = 0x10000000;

static bool Accepted(UINT message, LPARAM lParam)
{
    bool own = SentByTheModule(message, lParam);
    return own && theApp->started;
}

// Only read, and the module's thread is this one.
static bool ModuleCanRead(const void* address, SIZE_T size)
{
    CallerMemory memory(GetModuleHandleW(0), theApp->plugin.module, false);
    return memory.CanRead(address, size);
}

// A heap copy of count ints at the caller's address once they proved
// readable; null otherwise.
static int* CopyCallerInts(const int* from, int count)
{
    // count is at most the track count (a GrowArray's), so the size fits.
    if (count <= 0 || !ModuleCanRead(from, (SIZE_T)count * sizeof(int)))
        return 0;
    int* copy = (int*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)count * sizeof(int));
    if (copy)
        memcpy(copy, from, (SIZE_T)count * sizeof(int));
    return copy;
}

static void TellModule()
{
    theApp->plugin.Send(PLUGIN_TRACKSCHANGED, (WPARAM)theApp->playlist.Count(), 0);
}

LRESULT OnSetOrder(WPARAM count, const int* order)
{
    if (!Accepted(HOST_SETORDER, (LPARAM)order))
        return 0;
    int before = theApp->playlist.Count();
    // An empty list has nothing to act on.
    if (before == 0 || count > (WPARAM)before || (count == 0 && order))
        return 0;
    int n = (int)count;
    int* copy = n ? CopyCallerInts(order, n) : 0;
    LRESULT answer = 0;
    if ((copy || !n) && ApplyTrackOrder(copy, n) >= 0) {
        TellModule();
        answer = before;
    }
    FreeInts(copy);
    return answer;
}

// The n paths of a restore, each a track the playlist would take: between 1
// and HOST_PATH_UNITS - 1 units long, with an accepted extension, exactly n
// of them filling units. Tracks go into tracks; false, none made, otherwise.
static bool MakeRestoredTracks(const wchar_t* paths, int units, int n, Track** tracks)
{
    Playlist& playlist = theApp->playlist;
    int at = 0;
    int made = 0;
    bool good = true;
    while (good && made < n) {
        int length = 0;
        while (at + length < units && paths[at + length])
            length++;
        good = at + length < units && length > 0 && length < HOST_PATH_UNITS && playlist.IsAllowed(paths + at);
        if (good) {
            tracks[made] = NewTrack(paths + at);
            good = tracks[made] != 0;
        }
        if (good)
            made++;
        at += length + 1;
    }
    good = good && at == units;
    if (!good) {
        for (int i = 0; i < made; i++)
            FreeTrack(tracks[i]);
    }
    return good;
}

LRESULT OnRestoreTracks(WPARAM count, const TrackRestoreRequest* request)
{
    if (!Accepted(HOST_RESTORETRACKS, (LPARAM)request))
        return 0;
    Playlist& playlist = theApp->playlist;
    if (count == 0 || count > (WPARAM)(0x3FFFFFFF - playlist.Count())
        || !ModuleCanRead(request, sizeof(TrackRestoreRequest)))
        return 0;
    TrackRestoreRequest asked = *request;
    int n = (int)count;
    if (asked.pathUnits < n * 2 || asked.pathUnits > RESTORE_UNITS_MAX || n > RESTORE_UNITS_MAX / 2)
        return 0;
    int* positions = CopyCallerInts(asked.positions, n);
    SIZE_T bytes = (SIZE_T)asked.pathUnits * sizeof(wchar_t);
    wchar_t* paths = 0;
    if (positions && ModuleCanRead(asked.paths, bytes)) {
        paths = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, bytes);
        if (paths)
            memcpy(paths, asked.paths, bytes);
    }
    Track** tracks = paths ? (Track**)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)n * sizeof(Track*)) : 0;
    LRESULT answer = 0;
    if (tracks && MakeRestoredTracks(paths, asked.pathUnits, n, tracks)) {
        if (ApplyTrackInsert(tracks, positions, n)) {
            TellModule();
            answer = n;
        } else {
            for (int i = 0; i < n; i++)
                FreeTrack(tracks[i]);
        }
    }
    FreeAll(3, tracks, paths, positions);
    return answer;
}

LRESULT OnDropUnloaded(WPARAM confirm, LPARAM lParam)
{
    if (!Accepted(HOST_DROPUNLOADED, lParam) || confirm != 1 || lParam != 0)
        return 0;
    return theApp->playlist.DropKeptLines();
}

LRESULT OnRestoreRemoved(WPARAM count, LPARAM listCount)
{
    if (!Accepted(HOST_RESTOREREMOVED, listCount))
        return 0;
    int answer = RestoreParked(count, listCount);
    if (answer && count)
        TellModule();
    return answer;
}
