// Requests to the player's host window, with the answers kept within sane bounds:
// the window belongs to another component and must not be able to upset ours.
#include "module/HostLink.h"
#include "module/ModuleHeap.h"
#include "module/ModuleMessages.h"

// Longest path the module asks for; NTFS paths end at 32767 units.
static int const MAX_TRACK_TEXT = 32768;

int HostLink::Count() const {
    LRESULT count = SendMessageW(window, HOST_GETCOUNT, 0, 0);
    return count > 0 && count < 0x7FFFFFF ? static_cast<int>(count) : 0;
}

int HostLink::Current() const {
    LRESULT current = SendMessageW(window, HOST_GETCURRENT, 1, 0);
    return current >= 0 && current < 0x7FFFFFF ? static_cast<int>(current) : -1;
}

wchar_t* HostLink::TrackPathAlloc(int index) const {
    TrackInfoRequest request = {index, nullptr, 0, 0};
    if (!SendMessageW(window, HOST_GETTRACK, 0, reinterpret_cast<LPARAM>(&request))) return nullptr;
    int length = request.textLength;
    if (length < 1 || length > MAX_TRACK_TEXT) return nullptr;
    // One unit more than asked for, so the text ends in a terminator whatever the host writes.
    wchar_t* text = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
    if (!text) return nullptr;
    TrackInfoRequest fill = {index, text, length, 0};
    if (!SendMessageW(window, HOST_GETTRACK, 0, reinterpret_cast<LPARAM>(&fill))) {
        FreeBlock(text);
        return nullptr;
    }
    text[length] = 0;
    return text;
}

bool HostLink::IsModified() const {
    return SendMessageW(window, HOST_ISMODIFIED, 0, 0) != 0;
}

int HostLink::UnloadedCount() const {
    LRESULT count = SendMessageW(window, HOST_GETUNLOADEDCOUNT, 0, 0);
    return count > 0 && count < 0x7FFFFFF ? static_cast<int>(count) : 0;
}

wchar_t* HostLink::AllowExtAlloc() const {
    // The player reads AllowExt into 1024 units, so its pieces fit in as many.
    int const units = 1024;
    wchar_t* text = static_cast<wchar_t*>(AllocZeroed((units + 1) * sizeof(wchar_t)));
    if (!text) return nullptr;
    LRESULT length = SendMessageW(window, HOST_GETALLOWEXT, units, reinterpret_cast<LPARAM>(text));
    if (length < 1 || length > units) {
        FreeBlock(text);
        return nullptr;
    }
    text[units] = 0;
    return text;
}

bool HostLink::Save() const {
    return SendMessageW(window, HOST_SAVEPLAYLIST, 0, 0) == 1;
}

int HostLink::InsertFile(int position, const wchar_t* path) const {
    return SendMessageW(window, HOST_INSERTFILE, static_cast<WPARAM>(position),
                        reinterpret_cast<LPARAM>(path)) == 1 ? 1 : 0;
}

int HostLink::InsertFolder(int position, const wchar_t* folder) const {
    LRESULT added = SendMessageW(window, HOST_INSERTFOLDER, static_cast<WPARAM>(position),
                                 reinterpret_cast<LPARAM>(folder));
    return added > 0 && added < 0x7FFFFFF ? static_cast<int>(added) : 0;
}

int HostLink::Insert(int position, const wchar_t* path) const {
    DWORD attributes = GetFileAttributesW(path);
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return folder ? InsertFolder(position, path) : InsertFile(position, path);
}

void HostLink::Command(UINT id) const {
    // Posted, not sent: playing may take a while and must not run inside our handlers.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void HostLink::PlayTrack(int index) const {
    // A command id is 16 bits wide, so tracks beyond that cannot be named by one.
    if (index >= 0 && index <= 0xFFFF - static_cast<int>(IDM_TRACKBASE))
        Command(IDM_TRACKBASE + static_cast<UINT>(index));
}

static int Answer(LRESULT answer) {
    return answer > 0 && answer < 0x7FFFFFF ? static_cast<int>(answer) : 0;
}

int HostLink::SetOrder(const int* order, int count) const {
    return Answer(SendMessageW(window, HOST_SETORDER, static_cast<WPARAM>(count),
                               reinterpret_cast<LPARAM>(count ? order : nullptr)));
}

int HostLink::RestoreTracks(const int* positions, int count, wchar_t* const* paths) const {
    // The paths go over as one block, one after another.
    SIZE_T units = 0;
    for (int i = 0; i < count; ++i) units += (paths[i] ? lstrlenW(paths[i]) : 0) + 1;
    if (count <= 0 || units > 0x10000000) return 0;
    wchar_t* block = static_cast<wchar_t*>(AllocZeroed(units * sizeof(wchar_t)));
    if (!block) return 0;
    wchar_t* at = block;
    for (int i = 0; i < count; ++i) {
        int length = paths[i] ? lstrlenW(paths[i]) : 0;
        if (length) memcpy(at, paths[i], length * sizeof(wchar_t));
        at += length + 1;
    }
    TrackRestoreRequest request = {positions, block, static_cast<int>(units)};
    int answer = Answer(SendMessageW(window, HOST_RESTORETRACKS, static_cast<WPARAM>(count),
                                     reinterpret_cast<LPARAM>(&request)));
    FreeBlock(block);
    return answer;
}

int HostLink::RestoreRemoved(int count, int listCount) const {
    if (count <= 0) return 0;
    return Answer(SendMessageW(window, HOST_RESTOREREMOVED, static_cast<WPARAM>(count), listCount));
}

void HostLink::ForgetRemoved() const {
    SendMessageW(window, HOST_RESTOREREMOVED, 0, 0);
}

int HostLink::TrackPaths(int first, wchar_t* text, int units) const {
    TrackPathsRequest request = {text, units};
    return Answer(SendMessageW(window, HOST_GETPATHS, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&request)));
}

int HostLink::DropUnloaded() const {
    return Answer(SendMessageW(window, HOST_DROPUNLOADED, 1, 0));
}

// A day is more than any track; an answer beyond it, or below 0, is taken as none.
static int const MAX_TRACK_MS = 86400000;

int HostLink::PositionMs() const {
    LRESULT ms = SendMessageW(window, HOST_GETPOSITION, 0, 0);
    return ms > 0 && ms < MAX_TRACK_MS ? static_cast<int>(ms) : 0;
}

int HostLink::LengthMs() const {
    LRESULT ms = SendMessageW(window, HOST_GETLENGTH, 0, 0);
    return ms > 0 && ms < MAX_TRACK_MS ? static_cast<int>(ms) : 0;
}

bool HostLink::SeekTo(int ms) const {
    return SendMessageW(window, HOST_SETPOSITION, static_cast<WPARAM>(ms), 0) == 1;
}

// From the place being heard, and no further back than the start.
bool HostLink::SeekBy(int ms) const {
    int target = PositionMs() + ms;
    return SeekTo(target > 0 ? target : 0);
}
