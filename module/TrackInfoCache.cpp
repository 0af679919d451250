// The tags of the playlist's tracks by index, rebuilt at each reload from the old entries by
// path (an open-addressing table of the old paths, so 20,000 tracks cost one pass).
#include "module/TrackInfoCache.h"
#include "module/ModuleHeap.h"
#include "module/Texts.h"
#include "module/TrackTable.h"

bool TrackInfoCache::Create() {
    if (created) return true;
    InitializeCriticalSection(&lock);
    created = true;
    return true;
}

void TrackInfoCache::FreeEntry(TrackTags& entry) {
    FreeBlock(entry.path);
    FreeBlock(entry.title);
    FreeBlock(entry.artist);
    FreeBlock(entry.album);
    memset(&entry, 0, sizeof(entry));
}

void TrackInfoCache::Destroy() {
    if (!created) return;
    for (int i = 0; i < count; ++i) FreeEntry(entries[i]);
    FreeBlock(entries);
    entries = nullptr;
    count = read = withLength = 0;
    lengthMs = 0;
    DeleteCriticalSection(&lock);
    created = false;
}

static unsigned HashOf(const wchar_t* path) {
    unsigned hash = 2166136261u;
    for (; *path; ++path) hash = (hash ^ *path) * 16777619u;
    return hash;
}

bool TrackInfoCache::Reset(const TrackTable& tracks) {
    if (!created) return false;
    int newCount = tracks.count > 0 ? tracks.count : 0;
    TrackTags* fresh = static_cast<TrackTags*>(AllocZeroed((newCount ? newCount : 1) * sizeof(TrackTags)));
    EnterCriticalSection(&lock);
    // The old entries by path: slots hold index + 1, 0 for an empty slot.
    int slots = 1;
    while (slots < count * 2) slots <<= 1;
    int* table = count && fresh ? static_cast<int*>(AllocZeroed(slots * sizeof(int))) : nullptr;
    if (table)
        for (int i = 0; i < count; ++i) {
            if (!entries[i].path) continue;
            unsigned at = HashOf(entries[i].path) & (slots - 1);
            while (table[at]) at = (at + 1) & (slots - 1);
            table[at] = i + 1;
        }
    read = withLength = 0;
    lengthMs = 0;
    for (int i = 0; fresh && i < newCount; ++i) {
        const wchar_t* path = tracks.Path(i);
        TrackTags& entry = fresh[i];
        if (table) {
            for (unsigned at = HashOf(path) & (slots - 1); table[at]; at = (at + 1) & (slots - 1)) {
                TrackTags& old = entries[table[at] - 1];
                // Unread entries are taken over too: after an edit every track
                // keeps its entry, and no path is copied again.
                if (old.path && lstrcmpW(old.path, path) == 0) {
                    entry = old;
                    memset(&old, 0, sizeof(old));
                    break;
                }
            }
        }
        if (!entry.path) entry.path = DuplicateTextAlloc(path);
        if (entry.state != TAGS_READ) entry.state = TAGS_UNREAD;
        if (entry.state == TAGS_READ) {
            ++read;
            if (entry.hasLength) {
                ++withLength;
                lengthMs += entry.lengthMs;
            }
        }
    }
    FreeBlock(table);
    for (int i = 0; i < count; ++i) FreeEntry(entries[i]);
    FreeBlock(entries);
    entries = fresh;
    count = fresh ? newCount : 0;
    if (!fresh) read = withLength = 0, lengthMs = 0;
    ++generation;
    cursor = 0;
    LeaveCriticalSection(&lock);
    return fresh != nullptr;
}

void TrackInfoCache::SetVisible(int first, int visible) {
    if (!created) return;
    EnterCriticalSection(&lock);
    visibleFirst = first;
    visibleCount = visible;
    LeaveCriticalSection(&lock);
}

static void FormatLength(DWORD ms, wchar_t* out, int capacity) {
    wchar_t text[32];
    DWORD seconds = ms / 1000;
    if (seconds >= 3600) wsprintfW(text, L"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else wsprintfW(text, L"%u:%02u", seconds / 60, seconds % 60);
    lstrcpynW(out, text, capacity);
}

void TrackInfoCache::Cell(int index, TagColumn column, const wchar_t* fileName, wchar_t* out, int capacity) {
    if (!out || capacity <= 0) return;
    out[0] = 0;
    if (!created) return;
    EnterCriticalSection(&lock);
    const TrackTags* entry = index >= 0 && index < count ? &entries[index] : nullptr;
    switch (column) {
    case TAG_COLUMN_TITLE:
        // A track without a title, or not read yet, shows its file name.
        lstrcpynW(out, entry && entry->title ? entry->title : fileName, capacity);
        break;
    case TAG_COLUMN_ARTIST:
        if (entry && entry->artist) lstrcpynW(out, entry->artist, capacity);
        break;
    case TAG_COLUMN_ALBUM:
        if (entry && entry->album) lstrcpynW(out, entry->album, capacity);
        break;
    case TAG_COLUMN_LENGTH:
        if (entry && entry->hasLength) FormatLength(entry->lengthMs, out, capacity);
        break;
    }
    LeaveCriticalSection(&lock);
}

TagTotals TrackInfoCache::Totals() {
    TagTotals totals;
    memset(&totals, 0, sizeof(totals));
    if (!created) return totals;
    EnterCriticalSection(&lock);
    totals.count = count;
    totals.read = read;
    totals.withLength = withLength;
    totals.lengthMs = lengthMs;
    LeaveCriticalSection(&lock);
    return totals;
}

static int CompareText(const wchar_t* left, const wchar_t* right) {
    // Tracks without the tag go last.
    if (!left || !right) return left ? -1 : right ? 1 : 0;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE | SORT_DIGITSASNUMBERS,
                          left, -1, right, -1) - CSTR_EQUAL;
}

int TrackInfoCache::Compare(int left, int right, TagColumn column) {
    if (!created) return 0;
    EnterCriticalSection(&lock);
    int order = 0;
    if (left >= 0 && left < count && right >= 0 && right < count) {
        const TrackTags& a = entries[left];
        const TrackTags& b = entries[right];
        switch (column) {
        case TAG_COLUMN_TITLE: order = CompareText(a.title, b.title); break;
        case TAG_COLUMN_ARTIST: order = CompareText(a.artist, b.artist); break;
        case TAG_COLUMN_ALBUM: order = CompareText(a.album, b.album); break;
        case TAG_COLUMN_LENGTH:
            if (a.hasLength != b.hasLength) order = a.hasLength ? -1 : 1;
            else order = a.lengthMs < b.lengthMs ? -1 : a.lengthMs > b.lengthMs ? 1 : 0;
            break;
        }
    }
    LeaveCriticalSection(&lock);
    return order;
}

bool TrackInfoCache::Take(int* index, wchar_t** path, unsigned* taken) {
    if (!created) return false;
    EnterCriticalSection(&lock);
    int found = -1;
    // The rows on screen first, then the rest in order from where the last search stopped.
    int first = visibleFirst > 0 ? visibleFirst : 0;
    for (int i = first; i < first + visibleCount && i < count && found < 0; ++i)
        if (entries[i].state == TAGS_UNREAD) found = i;
    for (; found < 0 && cursor < count; ++cursor)
        if (entries[cursor].state == TAGS_UNREAD) found = cursor;
    wchar_t* copy = found >= 0 ? DuplicateTextAlloc(entries[found].path) : nullptr;
    if (copy) {
        entries[found].state = TAGS_READING;
        *index = found;
        *path = copy;
        *taken = generation;
    }
    LeaveCriticalSection(&lock);
    return copy != nullptr;
}

// A heap copy of a text the library filled; null for an empty one.
static wchar_t* CopyTag(const TagChar* text, int units) {
    int length = 0;
    while (length < units && text[length]) ++length;
    if (length == 0) return nullptr;
    wchar_t* copy = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
    if (copy) memcpy(copy, text, length * sizeof(wchar_t));
    return copy;
}

bool TrackInfoCache::Store(int index, unsigned from, const TrackInfo& info, bool known) {
    if (!created) return false;
    wchar_t* title = known ? CopyTag(info.title, kTagTextUnits) : nullptr;
    wchar_t* artist = known ? CopyTag(info.artist, kTagTextUnits) : nullptr;
    wchar_t* album = known ? CopyTag(info.album, kTagTextUnits) : nullptr;
    EnterCriticalSection(&lock);
    bool tell = false;
    if (from == generation && index >= 0 && index < count && entries[index].state == TAGS_READING) {
        TrackTags& entry = entries[index];
        entry.title = title;
        entry.artist = artist;
        entry.album = album;
        title = artist = album = nullptr;
        entry.hasLength = known && (info.flags & kTrackLengthKnown) ? 1 : 0;
        entry.lengthMs = entry.hasLength ? info.lengthMs : 0;
        entry.state = TAGS_READ;
        ++read;
        if (entry.hasLength) {
            ++withLength;
            lengthMs += entry.lengthMs;
        }
        tell = !toldPending;
        toldPending = true;
    }
    LeaveCriticalSection(&lock);
    FreeBlock(title);
    FreeBlock(artist);
    FreeBlock(album);
    return tell;
}

void TrackInfoCache::Told() {
    if (!created) return;
    EnterCriticalSection(&lock);
    toldPending = false;
    LeaveCriticalSection(&lock);
}

void TrackInfoCache::StatusText(bool reading, wchar_t* out) {
    TagTotals totals = Totals();
    if (reading && totals.read < totals.count) {
        wsprintfW(out, TEXT_STATUS_TAGSREADING, totals.read, totals.count);
    } else if (totals.withLength > 0) {
        ULONGLONG seconds = totals.lengthMs / 1000;
        DWORD shown = static_cast<DWORD>(seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : seconds);
        wsprintfW(out, TEXT_STATUS_TOTAL, shown / 3600, shown / 60 % 60, shown % 60);
    }
}
