// Open requests: built from kiv.exe's command line, checked as strictly as any
// message from another process, and applied to the playlist.
#include "app/CommandLine.h"
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "extension/CallerMemory.h"
#include <shellapi.h>
#include <string.h>

// Paths are made full here, against this process's current folder: the player
// that takes them has a current folder of its own.
wchar_t* BuildOpenRequest(DWORD* units)
{
    *units = 0;
    wchar_t* profile = ProfilePath(L"");
    if (!profile)
        return 0;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Room for the profile and every path: GetFullPathNameW tells each size.
    DWORD total = (DWORD)lstrlenW(profile) + 1;
    for (int i = 1; argv && i < argc; i++) {
        DWORD size = GetFullPathNameW(argv[i], 0, 0, 0);
        if (size > 0 && size < (DWORD)OPEN_PATH_UNITS)
            total += size;
    }
    // More than a request may hold: the paths that do not fit are left out.
    if (total >= OPEN_REQUEST_UNITS)
        total = OPEN_REQUEST_UNITS - 1;
    // One unit more than used can reach, for the terminator of a path left out.
    wchar_t* request = AllocString((int)total + 1);
    if (request) {
        lstrcpyW(request, profile);
        DWORD used = (DWORD)lstrlenW(profile) + 1;
        for (int i = 1; argv && i < argc; i++) {
            // A second call may answer another size if the folder changed
            // meanwhile; only a path that fits the room left is kept.
            DWORD length = GetFullPathNameW(argv[i], total - used, request + used, 0);
            if (length > 0 && length < total - used)
                used += length + 1;
            else
                request[used] = 0;
        }
        *units = used;
    }
    if (argv)
        LocalFree(argv);
    FreeString(profile);
    return request;
}

// A full path as GetFullPathNameW makes them: a drive and its root, or a
// server share; nothing relative and no control characters.
static bool IsFullPath(const wchar_t* path, int length)
{
    if (length < 3 || length >= OPEN_PATH_UNITS)
        return false;
    for (int i = 0; i < length; i++) {
        if (path[i] < 0x20)
            return false;
    }
    wchar_t drive = (wchar_t)(path[0] | 0x20);
    if (drive >= L'a' && drive <= L'z' && path[1] == L':' && path[2] == L'\\')
        return true;
    return path[0] == L'\\' && path[1] == L'\\';
}

int CheckOpenRequest(const wchar_t* request, DWORD units)
{
    if (!request || units < 2 || units > OPEN_REQUEST_UNITS || request[units - 1] != 0)
        return -1;
    // The sender's profile folder, compared as Windows compares file names.
    wchar_t* profile = ProfilePath(L"");
    bool same = profile && CompareStringOrdinal(request, -1, profile, -1, TRUE) == CSTR_EQUAL;
    FreeString(profile);
    if (!same)
        return -1;
    // The last unit is a terminator, so every string found here ends inside.
    int paths = 0;
    for (DWORD at = (DWORD)lstrlenW(request) + 1; at < units; paths++)
        at += (DWORD)lstrlenW(request + at) + 1;
    return paths;
}

void OpenRequestedPaths(const wchar_t* request, DWORD units)
{
    Playlist& playlist = theApp->playlist;
    int before = playlist.Count();
    for (DWORD at = (DWORD)lstrlenW(request) + 1; at < units;) {
        const wchar_t* path = request + at;
        int length = lstrlenW(path);
        if (IsFullPath(path, length)) {
            if (IsDirectory(path))
                playlist.InsertFolder(playlist.Count(), path);
            else
                playlist.InsertFile(path, playlist.Count());
        }
        at += (DWORD)length + 1;
    }
    if (playlist.Count() <= before)
        return;
    // A paused track must not merely resume: the first new track starts.
    playlist.current = before;
    theApp->player.FreeStream();
    theApp->player.PlayCurrent();
}

LRESULT OnCopyData(const COPYDATASTRUCT* copy)
{
    // Before start-up has loaded the list, the load would drop what is added.
    if (!theApp->started || !copy)
        return 0;
    // From another process the system hands a copy of its own; a sender in
    // this process passes its pointers as they are.
    CallerMemory memory(GetModuleHandleW(0), theApp->plugin.module, false);
    if (!memory.CanRead(copy, sizeof(COPYDATASTRUCT)))
        return 0;
    COPYDATASTRUCT asked = *copy;
    if (asked.dwData != OPEN_REQUEST_MAGIC || asked.cbData % sizeof(wchar_t) != 0 ||
        asked.cbData > OPEN_REQUEST_UNITS * sizeof(wchar_t) || !memory.CanRead(asked.lpData, asked.cbData))
        return 0;
    DWORD units = asked.cbData / sizeof(wchar_t);
    // Checked and used on a copy: nothing reads the sender's memory twice.
    wchar_t* request = AllocString((int)units + 1);
    if (!request)
        return 0;
    if (units)
        memcpy(request, asked.lpData, asked.cbData);
    int paths = CheckOpenRequest(request, units);
    if (paths >= 0) {
        // The sender may go: adding a large folder can take longer than it waits.
        ReplyMessage(1);
        if (paths == 0)
            theApp->OnCommand(theApp->window, IDM_SHOWWINDOW, 0);
        else
            OpenRequestedPaths(request, units);
    }
    FreeString(request);
    return paths >= 0 ? 1 : 0;
}
