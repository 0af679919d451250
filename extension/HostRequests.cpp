// The host requests that carry a record, a buffer or a path: HOST_GETTRACK,
// HOST_INSERTFILE, HOST_INSERTFOLDER, HOST_GETALLOWEXT, and HOST_SAVEPLAYLIST. The others are
// answered in the dispatch.
#include "extension/HostRequests.h"
#include "extension/CallerMemory.h"
#include "extension/RequestSender.h"
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include <string.h>

// A request's memory also must not overlap the App: a module never holds a
// pointer into it, and a foreign number that happens to hit it would break
// the playlist's own bookkeeping.
static bool OutsideApp(const void* address, SIZE_T size)
{
    UINT_PTR start = (UINT_PTR)address;
    UINT_PTR app = (UINT_PTR)theApp;
    return start + size <= app || start >= app + sizeof(App);
}

// New string: a copy of the caller's path once the whole of it proved
// readable, so nothing later reads the caller's memory again (a thread of the
// module could change it meanwhile). Null when it is unreadable or too long.
static wchar_t* CopyCallerPath(const wchar_t* path)
{
    // Only read, so whose stack it lies on does not matter.
    CallerMemory memory(GetModuleHandleW(0), theApp->plugin.module, false);
    int length = memory.StringLength(path, HOST_PATH_UNITS);
    if (length < 0)
        return 0;
    wchar_t* copy = AllocString(length + 1);
    if (copy)
        memcpy(copy, path, length * sizeof(wchar_t));
    return copy;
}

LRESULT OnGetTrack(TrackInfoRequest* request)
{
    bool foreign = !SentByThisThread(HOST_GETTRACK, (LPARAM)request);
    if (!request)
        return 0;
    CallerMemory memory(GetModuleHandleW(0), theApp->plugin.module, foreign);
    // Every writable page is readable too.
    if (!memory.CanWrite(request, sizeof(TrackInfoRequest)) || !OutsideApp(request, sizeof(TrackInfoRequest)))
        return 0;
    // Read once: the checks and the writes below go by the same values.
    TrackInfoRequest asked = *request;
    Playlist& playlist = theApp->playlist;
    Track* track = playlist.TrackAt(asked.index);
    if (!track)
        return 0;
    int pathLength = lstrlenW(track->path);
    // The units written: the path and its terminator, or fewer when the
    // buffer is declared shorter. Only those need to be writable; a module
    // may well declare more room than it has behind a path that fits.
    int units = asked.textLength < pathLength + 1 ? asked.textLength : pathLength + 1;
    if (asked.text && units > 0) {
        SIZE_T bytes = (SIZE_T)units * sizeof(wchar_t);
        if (!memory.CanWrite(asked.text, bytes) || !OutsideApp(asked.text, bytes))
            return 0;
    }
    request->isCurrent = asked.index == playlist.current ? 1 : 0;
    if (!asked.text) {
        request->textLength = pathLength + 1;
        return 1;
    }
    if (units > 0) {
        memmove(asked.text, track->path, (units - 1) * sizeof(wchar_t));
        asked.text[units - 1] = 0;
    }
    return 1;
}

LRESULT OnGetPaths(int first, TrackPathsRequest* request)
{
    if (!SentByTheModule(HOST_GETPATHS, (LPARAM)request) || !request)
        return 0;
    CallerMemory memory(GetModuleHandleW(0), theApp->plugin.module, false);
    // The record is only read; the buffer it names is written.
    if (!memory.CanRead(request, sizeof(TrackPathsRequest)))
        return 0;
    TrackPathsRequest asked = *request;
    Playlist& playlist = theApp->playlist;
    if (first < 0 || first >= playlist.Count() || asked.textUnits <= 0 || asked.textUnits > 0x10000000)
        return 0;
    SIZE_T bytes = (SIZE_T)asked.textUnits * sizeof(wchar_t);
    if (!memory.CanWrite(asked.text, bytes) || !OutsideApp(asked.text, bytes))
        return 0;
    int at = 0;
    int written = 0;
    for (int i = first; i < playlist.Count(); i++) {
        const wchar_t* path = playlist.TrackAt(i)->path;
        int length = lstrlenW(path);
        if (length + 1 > asked.textUnits - at)
            break;
        memmove(asked.text + at, path, (SIZE_T)length * sizeof(wchar_t));
        asked.text[at + length] = 0;
        at += length + 1;
        written++;
    }
    return written;
}

LRESULT OnInsertFile(int position, const wchar_t* path)
{
    // Takes the hook's note; a path is only read, so its sender does not matter.
    SentByThisThread(HOST_INSERTFILE, (LPARAM)path);
    // Before start-up has loaded the list, the load would drop the track.
    if (!theApp->started)
        return 0;
    Playlist& playlist = theApp->playlist;
    if (!path) {
        // A null path is a path that does not open: with a valid position the
        // playlist still counts as changed.
        int before = playlist.Count();
        playlist.InsertFile(L"", position);
        return playlist.Count() > before ? 1 : 0;
    }
    if (position < 0 || position > playlist.Count())
        return 0;
    wchar_t* copy = CopyCallerPath(path);
    if (!copy)
        return 0;
    int before = playlist.Count();
    playlist.InsertFile(copy, position);
    FreeString(copy);
    return playlist.Count() > before ? 1 : 0;
}

LRESULT OnInsertFolder(int position, const wchar_t* folder)
{
    SentByThisThread(HOST_INSERTFOLDER, (LPARAM)folder);  // takes the note, as above
    if (!theApp->started)
        return 0;
    Playlist& playlist = theApp->playlist;
    if (!folder || position < 0 || position > playlist.Count())
        return 0;
    wchar_t* copy = CopyCallerPath(folder);
    if (!copy)
        return 0;
    int added = playlist.InsertFolder(position, copy);
    FreeString(copy);
    return added;
}

LRESULT OnGetAllowExt(WPARAM capacity, wchar_t* buffer)
{
    // Only the module, on this thread, asks for the filter; nobody else has a
    // reason to have the player write into its memory.
    if (!SentByTheModule(HOST_GETALLOWEXT, (LPARAM)buffer) || !buffer)
        return 0;
    const StringArray& extensions = theApp->playlist.extensions;
    int length = 0;
    for (int i = 0; i < extensions.count; i++)
        length += lstrlenW(extensions.At(i)) + (i > 0 ? 1 : 0);
    if (capacity < (WPARAM)(length + 1))
        return 0;
    SIZE_T bytes = (SIZE_T)(length + 1) * sizeof(wchar_t);
    CallerMemory memory(GetModuleHandleW(0), theApp->plugin.module, false);
    if (!memory.CanWrite(buffer, bytes) || !OutsideApp(buffer, bytes))
        return 0;
    wchar_t* out = buffer;
    for (int i = 0; i < extensions.count; i++) {
        if (i > 0)
            *out++ = L';';
        int pieceLength = lstrlenW(extensions.At(i));
        memcpy(out, extensions.At(i), pieceLength * sizeof(wchar_t));
        out += pieceLength;
    }
    *out = 0;
    return length + 1;
}

LRESULT OnSavePlaylist()
{
    // Before start-up has loaded the list, saving would write the empty one
    // over the stored playlist.
    if (!theApp->started)
        return 0;
    wchar_t* path = ProfilePath(L"kiv.m3u");
    bool written = path && theApp->playlist.SaveFile(path);
    FreeString(path);
    return written ? 1 : 0;
}
