// The tags of the playlist's tracks by index, rebuilt at each reload from the old entries by
// path (an open-addressing table of the old paths, so 20,000 tracks cost one pass).
#include "module/TrackInfoCache.h"
#include "module/ModuleHeap.h"
#include "module/SavedTags.h"
#include "module/Texts.h"
#include "module/TrackTable.h"

// The class has no constructor, so created must already be false before the first call, as it is
// in static or zeroed storage. The other members return early while it is false, because the lock
// does not exist until then.
bool TrackInfoCache::Create() {
    if (created) return true;
    InitializeCriticalSection(&lock);
    created = true;
    return true;
}

// Zeroing the entry leaves it in the state of a fresh one, since TAGS_UNREAD and RECHECK_NONE are
// both 0, and no freed pointer stays behind.
void TrackInfoCache::FreeEntry(TrackTags& entry) {
    FreeBlock(entry.path);
    FreeBlock(entry.title);
    FreeBlock(entry.artist);
    FreeBlock(entry.album);
    memset(&entry, 0, sizeof(entry));
}

// Runs without taking the lock and ends by deleting it, so no other thread may be inside the cache
// or about to enter it. The generation is not set back, so numbers handed out earlier do not come
// round again after a new Create and Reset.
void TrackInfoCache::Destroy() {
    if (!created) return;
    for (int i = 0; i < count; ++i) FreeEntry(entries[i]);
    FreeBlock(entries);
    entries = nullptr;
    count = read = withLength = 0;
    lengthMs = 0;
    SavedTags::Free(saved);
    saved = nullptr;
    unsaved = false;
    // News posted that the window never took (it went first) must not keep the next
    // window from being told.
    toldPending = false;
    cursor = recheckCursor = 0;
    visibleFirst = visibleCount = 0;
    DeleteCriticalSection(&lock);
    created = false;
}

// Only picks the slot where a search starts. Different paths may share a hash, so Reset still
// compares the texts before it takes an entry over.
static unsigned HashOf(const wchar_t* path) {
    unsigned hash = 2166136261u;
    for (; *path; ++path) hash = (hash ^ *path) * 16777619u;
    return hash;
}

// Builds a new array, moves the matching old entries into it and frees the rest, all under one
// hold of the lock, so the other thread sees either the old list or the new one.
bool TrackInfoCache::Reset(const TrackTable& tracks) {
    if (!created) return false;
    int newCount = tracks.count > 0 ? tracks.count : 0;
    // At least one entry is allocated, so an empty playlist gives a non-null block and is not
    // mistaken for memory running out.
    TrackTags* fresh = static_cast<TrackTags*>(AllocZeroed((newCount ? newCount : 1) * sizeof(TrackTags)));
    EnterCriticalSection(&lock);
    // The old entries by path: slots hold index + 1, 0 for an empty slot.
    int slots = 1;
    while (slots < count * 2) slots <<= 1;
    // The slot count is a power of two, as the mask slots - 1 requires, and at least twice the
    // entries: 3 old tracks get 8 slots. Some slots therefore stay empty, which is what ends each
    // probe. Without a table the reload still succeeds, but every track starts unread.
    int* table = count && fresh ? static_cast<int*>(AllocZeroed(slots * sizeof(int))) : nullptr;
    if (table)
        for (int i = 0; i < count; ++i) {
            if (!entries[i].path) continue;
            unsigned at = HashOf(entries[i].path) & (slots - 1);
            while (table[at]) at = (at + 1) & (slots - 1);
            // Index + 1 keeps entry 0 apart from an empty slot. A path listed twice takes two
            // slots, one for each of its entries.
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
                    // The texts now belong to the new entry, and zeroing the old one keeps the
                    // cleanup below from freeing them. The slot stays occupied, so probing goes on
                    // past it: if a path was listed twice, its second new row skips this emptied
                    // entry and finds the other old one.
                    memset(&old, 0, sizeof(old));
                    break;
                }
            }
        }
        if (!entry.path) entry.path = DuplicateTextAlloc(path);
        // A track the reader was busy with becomes unread again, because the new generation makes
        // the cache drop that result when it arrives.
        if (entry.state != TAGS_READ) entry.state = TAGS_UNREAD;
        // What was read stays on screen while the thread asks whether the file changed.
        entry.recheck = entry.state == TAGS_READ && entry.stamped ? RECHECK_PENDING : RECHECK_NONE;
        // The totals are counted afresh from the entries taken over, so tracks that left the
        // playlist no longer count.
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
    // Indexes given out by Take or TakeRecheck may now mean other tracks. Results carrying the old
    // number are refused, also when this reload failed and left the cache empty.
    ++generation;
    cursor = 0;
    recheckCursor = 0;
    LeaveCriticalSection(&lock);
    return fresh != nullptr;
}

// The range is stored unchecked; Take does the clamping, so it may reach past the end of the list
// or be out of date after a reload.
void TrackInfoCache::SetVisible(int first, int visible) {
    if (!created) return;
    EnterCriticalSection(&lock);
    visibleFirst = first;
    visibleCount = visible;
    LeaveCriticalSection(&lock);
}

// Part seconds are cut off, not rounded: 59,999 ms gives 0:59 and 3,725,999 ms gives 1:02:05. The
// hours appear only from 3600 seconds on.
static void FormatLength(DWORD ms, wchar_t* out, int capacity) {
    wchar_t text[32];
    DWORD seconds = ms / 1000;
    if (seconds >= 3600) wsprintfW(text, L"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else wsprintfW(text, L"%u:%02u", seconds / 60, seconds % 60);
    lstrcpynW(out, text, capacity);
}

// The text is copied out under the lock, since a Reset or Replace may free the entry's own text
// right after. Missing tags and indexes out of range leave an empty cell, except in the title
// column, which falls back to fileName.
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

// All four numbers are copied under one hold of the lock, so they belong to the same moment.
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
    // CompareStringW answers 1, 2 or 3, and taking off CSTR_EQUAL (2) makes that -1, 0 or 1.
    // Digits compare as numbers, so "Track 2" comes before "Track 10".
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
            // Tracks of unknown length go last, like missing texts. The lengths are unsigned, so
            // they are compared rather than subtracted: 1000 - 2000 would wrap to a large positive
            // number.
            if (a.hasLength != b.hasLength) order = a.hasLength ? -1 : 1;
            else order = a.lengthMs < b.lengthMs ? -1 : a.lengthMs > b.lengthMs ? 1 : 0;
            break;
        }
    }
    LeaveCriticalSection(&lock);
    return order;
}

// Hands out one unread track and marks it as being read, so the next call gives another. The
// caller reads the file without the lock and passes index and generation back to a Store member.
bool TrackInfoCache::Take(int* index, wchar_t** path, unsigned* taken) {
    if (!created) return false;
    EnterCriticalSection(&lock);
    int found = -1;
    // The rows on screen first, then the rest in order from where the last search stopped.
    int first = visibleFirst > 0 ? visibleFirst : 0;
    for (int i = first; i < first + visibleCount && i < count && found < 0; ++i)
        if (entries[i].state == TAGS_UNREAD) found = i;
    // The step also runs after a hit: when track 3 is found, the cursor stops at 4. Rows read
    // early because they were on screen are passed over by their state, and Reset starts the
    // cursor at 0 again.
    for (; found < 0 && cursor < count; ++cursor)
        if (entries[cursor].state == TAGS_UNREAD) found = cursor;
    // The reader needs a copy of its own, because a Reset during the read may free the entry's
    // path.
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
    // The search stops at the end of the field, so a text that fills it completely needs no
    // terminator. The zeroed block, one unit longer, supplies it.
    int length = 0;
    while (length < units && text[length]) ++length;
    // Null is how the cache marks a missing tag: Cell then shows the file name for a title, and
    // sorting puts the track last.
    if (length == 0) return nullptr;
    wchar_t* copy = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
    if (copy) memcpy(copy, text, length * sizeof(wchar_t));
    return copy;
}

// Without a stamp the track is not asked about again after a Reset, and Save does not write these
// tags.
bool TrackInfoCache::Store(int index, unsigned from, const TrackInfo& info, bool known) {
    return StoreStamped(index, from, info, known, false, 0, 0);
}

// The texts are copied before the lock is taken, to keep the time it is held short. With known
// false the track still becomes read, only without tags, so Take does not offer it again.
bool TrackInfoCache::StoreStamped(int index, unsigned from, const TrackInfo& info, bool known, bool stamped,
                                  ULONGLONG fileSize, ULONGLONG writeTime) {
    if (!created) return false;
    wchar_t* title = known ? CopyTag(info.title, kTagTextUnits) : nullptr;
    wchar_t* artist = known ? CopyTag(info.artist, kTagTextUnits) : nullptr;
    wchar_t* album = known ? CopyTag(info.album, kTagTextUnits) : nullptr;
    EnterCriticalSection(&lock);
    bool tell = false;
    // The state is checked besides the generation, so a result is taken only for a track that is
    // being read. Such an entry holds no texts, so the pointers can be set without freeing
    // anything.
    if (from == generation && index >= 0 && index < count && entries[index].state == TAGS_READING) {
        TrackTags& entry = entries[index];
        entry.title = title;
        entry.artist = artist;
        entry.album = album;
        // The entry owns the copies now. The frees after the lock then only concern the copies of
        // a refused result.
        title = artist = album = nullptr;
        entry.hasLength = known && (info.flags & kTrackLengthKnown) ? 1 : 0;
        entry.lengthMs = entry.hasLength ? info.lengthMs : 0;
        entry.state = TAGS_READ;
        entry.stamped = stamped ? 1 : 0;
        entry.fileSize = fileSize;
        entry.writeTime = writeTime;
        if (stamped) unsaved = true;
        ++read;
        if (entry.hasLength) {
            ++withLength;
            lengthMs += entry.lengthMs;
        }
        // True only for the first result since the window called Told. If 50 tracks are stored
        // before that, the window is told once.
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

// While reading, the progress takes the place of the total length. When neither applies nothing is
// written, and out keeps what the caller had in it.
void TrackInfoCache::StatusText(bool reading, wchar_t* out) {
    TagTotals totals = Totals();
    if (reading && totals.read < totals.count) {
        wsprintfW(out, TEXT_STATUS_TAGSREADING, totals.read, totals.count);
    } else if (totals.withLength > 0) {
        ULONGLONG seconds = totals.lengthMs / 1000;
        // wsprintfW gets 32-bit numbers here, so the 64-bit sum is capped, at 1193046:28:15,
        // instead of wrapping round to a small total.
        DWORD shown = static_cast<DWORD>(seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : seconds);
        wsprintfW(out, TEXT_STATUS_TOTAL, shown / 3600, shown / 60 % 60, shown % 60);
    }
}

// Takes ownership of file in every case, even when the cache is not created. The old one is freed
// after the swap, when no other member can reach it through saved any more.
void TrackInfoCache::AdoptSaved(SavedTags* file) {
    if (!created) {
        SavedTags::Free(file);
        return;
    }
    EnterCriticalSection(&lock);
    SavedTags* old = saved;
    saved = file;
    LeaveCriticalSection(&lock);
    SavedTags::Free(old);
}

// Goes by the record's unit count, not by a terminator, and turns an empty text into null as
// CopyTag does.
static wchar_t* CopyUnits(const wchar_t* text, int units) {
    if (units <= 0) return nullptr;
    wchar_t* copy = static_cast<wchar_t*>(AllocZeroed((units + 1) * sizeof(wchar_t)));
    if (copy) memcpy(copy, text, units * sizeof(wchar_t));
    return copy;
}

// Used between Take and reading the file. On false the track stays marked as being read, so the
// caller can go on to read the file and call StoreStamped.
bool TrackInfoCache::StoreSaved(int index, unsigned from, ULONGLONG fileSize, ULONGLONG writeTime, bool* tell) {
    *tell = false;
    if (!created) return false;
    EnterCriticalSection(&lock);
    SavedRecord record;
    bool found = saved && from == generation && index >= 0 && index < count &&
                 entries[index].state == TAGS_READING && saved->Find(entries[index].path, fileSize, writeTime, &record);
    if (found) {
        // Copied under the lock: the cache file's bytes stay only as long as it is adopted.
        TrackTags& entry = entries[index];
        entry.title = CopyUnits(record.title, record.titleUnits);
        entry.artist = CopyUnits(record.artist, record.artistUnits);
        entry.album = CopyUnits(record.album, record.albumUnits);
        entry.hasLength = record.hasLength ? 1 : 0;
        entry.lengthMs = record.hasLength ? record.lengthMs : 0;
        entry.stamped = 1;
        entry.fileSize = fileSize;
        entry.writeTime = writeTime;
        // unsaved is not set here, because the cache file already holds this record; a start where
        // every track is found there gives Save nothing to write.
        entry.state = TAGS_READ;
        ++read;
        if (entry.hasLength) {
            ++withLength;
            lengthMs += entry.lengthMs;
        }
        *tell = !toldPending;
        toldPending = true;
    }
    LeaveCriticalSection(&lock);
    return found;
}

static int UnitsOf(const wchar_t* text) {
    return text ? lstrlenW(text) : 0;
}

// False also when nothing new was read, so it does not by itself mean that writing failed. Tracks
// no longer in the playlist are left out of the new file.
bool TrackInfoCache::Save(const wchar_t* path) {
    if (!created || !path) return false;
    SavedTagsWriter writer;
    memset(&writer, 0, sizeof(writer));
    EnterCriticalSection(&lock);
    bool wanted = unsaved;
    for (int i = 0; wanted && i < count; ++i) {
        const TrackTags& entry = entries[i];
        SavedRecord record;
        if (entry.state == TAGS_READ && entry.stamped) {
            record.fileSize = entry.fileSize;
            record.writeTime = entry.writeTime;
            record.lengthMs = entry.lengthMs;
            record.hasLength = entry.hasLength != 0;
            record.title = entry.title;
            record.titleUnits = UnitsOf(entry.title);
            record.artist = entry.artist;
            record.artistUnits = UnitsOf(entry.artist);
            record.album = entry.album;
            record.albumUnits = UnitsOf(entry.album);
            // A record that cannot be added (no room left) is only missing next time.
            writer.Add(entry.path, entry.fileSize, entry.writeTime, record);
        } else if (saved && entry.path && saved->FindAny(entry.path, &record)) {
            // The record keeps its old size and write time, so StoreSaved can still tell later
            // whether the file has changed since.
            writer.Add(entry.path, record.fileSize, record.writeTime, record);
        }
    }
    LeaveCriticalSection(&lock);
    // The disk is written after the lock is released, so the window can go on drawing from the
    // cache meanwhile.
    bool done = wanted && writer.WriteTo(path);
    writer.Free();
    // After a failed write unsaved stays set, and the next Save tries again.
    if (done) {
        EnterCriticalSection(&lock);
        unsaved = false;
        LeaveCriticalSection(&lock);
    }
    return done;
}

// The entry stays in the read state while its file is asked about, so its tags remain on screen
// and in the totals. Moving from pending to asking keeps it from being handed out twice.
bool TrackInfoCache::TakeRecheck(int* index, wchar_t** path, unsigned* taken, ULONGLONG* fileSize, ULONGLONG* writeTime) {
    if (!created) return false;
    EnterCriticalSection(&lock);
    int found = -1;
    for (; found < 0 && recheckCursor < count; ++recheckCursor)
        if (entries[recheckCursor].recheck == RECHECK_PENDING) found = recheckCursor;
    wchar_t* copy = found >= 0 ? DuplicateTextAlloc(entries[found].path) : nullptr;
    if (copy) {
        entries[found].recheck = RECHECK_ASKING;
        *index = found;
        *path = copy;
        *taken = generation;
        *fileSize = entries[found].fileSize;
        *writeTime = entries[found].writeTime;
    }
    LeaveCriticalSection(&lock);
    return copy != nullptr;
}

// An answer from before a Reset is ignored: the index may be another track's, and the Reset has
// already marked the stamped tracks for a new check.
void TrackInfoCache::Unchanged(int index, unsigned from) {
    if (!created) return;
    EnterCriticalSection(&lock);
    if (from == generation && index >= 0 && index < count && entries[index].recheck == RECHECK_ASKING)
        entries[index].recheck = RECHECK_NONE;
    LeaveCriticalSection(&lock);
}

bool TrackInfoCache::Replace(int index, unsigned from, const TrackInfo& info, bool known, bool stamped,
                             ULONGLONG fileSize, ULONGLONG writeTime) {
    if (!created) return false;
    bool current = false;
    EnterCriticalSection(&lock);
    if (from == generation && index >= 0 && index < count && entries[index].recheck == RECHECK_ASKING &&
        entries[index].state == TAGS_READ) {
        // Back to a track being read, so Store takes the new tags and counts them anew.
        TrackTags& entry = entries[index];
        FreeBlock(entry.title);
        FreeBlock(entry.artist);
        FreeBlock(entry.album);
        entry.title = entry.artist = entry.album = nullptr;
        // The track leaves the totals here because StoreStamped adds it again: with 10 tracks read
        // the count goes to 9 and back to 10.
        --read;
        if (entry.hasLength) {
            --withLength;
            lengthMs -= entry.lengthMs;
        }
        entry.hasLength = 0;
        entry.lengthMs = 0;
        entry.recheck = RECHECK_NONE;
        // StoreStamped accepts only this state. If a Reset comes first, it turns the track back to
        // unread, and Take offers it again.
        entry.state = TAGS_READING;
        current = true;
    }
    LeaveCriticalSection(&lock);
    // Between the two a Reset may come: Store then finds another generation and drops it.
    return current && StoreStamped(index, from, info, known, stamped, fileSize, writeTime);
}
