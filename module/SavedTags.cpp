// Reading, checking and writing the tags cache file. Everything read from the file is
// checked against the bytes that are really there before it is used; one failed check
// throws the whole file away, since a cache that is partly wrong is worse than none.
#include "module/SavedTags.h"
#include "module/ModuleHeap.h"

// Load reads the file into one block, and Adopt has Check validate it and build two tables over
// it: the offset of each record and a hash table of the paths. Find and FindAny probe that hash
// table and let Read decode the hit, whose text pointers are good only until Free. In the other
// direction, SavedTagsWriter::Add appends records behind room left for the header, which WriteTo
// fills in once the count, size and checksum are known. Check, Read and Add each spell out the
// record layout, so a change to it must be made in all three, with a new SAVED_TAGS_VERSION.
static BYTE const MAGIC[8] = {'K', 'i', 'v', 'T', 'a', 'g', 's', 0x1A};

static DWORD Fnv1a(const BYTE* bytes, DWORD size) {
    DWORD hash = 2166136261u;
    for (DWORD i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Works on whole UTF-16 units and is used only for the table in memory, never stored, so it can
// change without a new file version. Check and FindAny must use the same one.
static unsigned HashUnits(const wchar_t* text, int units) {
    unsigned hash = 2166136261u;
    for (int i = 0; i < units; ++i) hash = (hash ^ text[i]) * 16777619u;
    return hash;
}

static DWORD Get32(const BYTE* at) {
    // The top byte is widened to DWORD first, since as an int its high bit would be shifted into
    // the sign.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24;
}

static WORD Get16(const BYTE* at) {
    return static_cast<WORD>(at[0] | at[1] << 8);
}

static ULONGLONG Get64(const BYTE* at) {
    return Get32(at) | static_cast<ULONGLONG>(Get32(at + 4)) << 32;
}

static void Put32(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

static void Put16(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

static void Put64(BYTE* at, ULONGLONG value) {
    Put32(at, static_cast<DWORD>(value));
    Put32(at + 4, static_cast<DWORD>(value >> 32));
}

SavedTags* SavedTags::Load(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length;
    BYTE* bytes = nullptr;
    DWORD got = 0;
    // A file too large for a cache of ours is not read at all.
    if (GetFileSizeEx(file, &length) && length.QuadPart >= SAVED_TAGS_HEADER && length.QuadPart <= SAVED_TAGS_MAX_BYTES) {
        // The bounds just checked keep the size within 64 MB, so neither cast loses anything.
        bytes = static_cast<BYTE*>(AllocZeroed(static_cast<SIZE_T>(length.QuadPart)));
        if (bytes && (!ReadFile(file, bytes, static_cast<DWORD>(length.QuadPart), &got, nullptr) ||
                      got != static_cast<DWORD>(length.QuadPart))) {
            FreeBlock(bytes);
            bytes = nullptr;
        }
    }
    CloseHandle(file);
    return bytes ? Adopt(bytes, got) : nullptr;
}

SavedTags* SavedTags::Adopt(BYTE* bytes, DWORD size) {
    SavedTags* saved = bytes ? static_cast<SavedTags*>(AllocZeroed(sizeof(SavedTags))) : nullptr;
    if (!saved) {
        // The bytes belong to this call from the start, so they are freed even when there is no
        // object to hold them.
        FreeBlock(bytes);
        return nullptr;
    }
    saved->bytes = bytes;
    saved->size = size;
    if (!saved->Check()) {
        // Check may fail with its tables already allocated; Free releases those along with the
        // bytes.
        Free(saved);
        return nullptr;
    }
    return saved;
}

void SavedTags::Free(SavedTags* saved) {
    if (!saved) return;
    FreeBlock(saved->bytes);
    FreeBlock(saved->offsets);
    FreeBlock(saved->slots);
    FreeBlock(saved);
}

bool SavedTags::Check() {
    if (size < SAVED_TAGS_HEADER || size > SAVED_TAGS_MAX_BYTES) return false;
    for (int i = 0; i < 8; ++i)
        if (bytes[i] != MAGIC[i]) return false;
    if (Get32(bytes + 8) != SAVED_TAGS_VERSION) return false;
    DWORD records = Get32(bytes + 12);
    DWORD payload = Get32(bytes + 16);
    // The size was checked against the header above, so the subtraction cannot wrap.
    if (payload != size - SAVED_TAGS_HEADER) return false;
    // Each record takes at least its fixed part and one unit of path.
    if (records > payload / (SAVED_TAGS_RECORD + 2)) return false;
    if (Fnv1a(bytes + SAVED_TAGS_HEADER, payload) != Get32(bytes + 20)) return false;
    // A power of two, so that a mask can replace the remainder, and at least twice the records, so
    // that a probe always meets an empty slot. Five records get 16 slots and the mask 15; none get
    // a single empty slot.
    int slotCount = 1;
    while (slotCount < static_cast<int>(records) * 2) slotCount <<= 1;
    offsets = static_cast<DWORD*>(AllocZeroed((records ? records : 1) * sizeof(DWORD)));
    slots = static_cast<int*>(AllocZeroed(slotCount * sizeof(int)));
    if (!offsets || !slots) return false;
    slotMask = slotCount - 1;
    DWORD at = SAVED_TAGS_HEADER;
    for (DWORD i = 0; i < records; ++i) {
        // at never passes size, so this difference cannot wrap; comparing at plus a length with
        // size would need more care.
        if (size - at < SAVED_TAGS_RECORD) return false;
        const BYTE* record = bytes + at;
        DWORD units[4];
        for (int k = 0; k < 4; ++k) units[k] = Get16(record + 22 + 2 * k);
        // With these limits the texts of one record take at most 2 * (32767 + 3 * 255) = 67064
        // bytes, far from overflowing.
        if (units[0] < 1 || units[0] > SAVED_TAGS_MAX_PATH) return false;
        for (int k = 1; k < 4; ++k)
            if (units[k] > SAVED_TAGS_MAX_TEXT) return false;
        DWORD textBytes = 2 * (units[0] + units[1] + units[2] + units[3]);
        if (size - at - SAVED_TAGS_RECORD < textBytes) return false;
        // A zero inside a text would cut it short where it is copied; a path with one is
        // not a path.
        const BYTE* text = record + SAVED_TAGS_RECORD;
        for (DWORD u = 0; u < textBytes; u += 2)
            if (!text[u] && !text[u + 1]) return false;
        offsets[i] = at;
        at += SAVED_TAGS_RECORD + textBytes;
    }
    // Bytes left over after the last record mean that the count and the payload disagree.
    if (at != size) return false;
    count = static_cast<int>(records);
    for (int i = 0; i < count; ++i) {
        SavedRecord record;
        const wchar_t* path;
        int units;
        // Read does no checking of its own, so the table is filled only after every record has
        // passed.
        Read(offsets[i], &record, &path, &units);
        unsigned slot = HashUnits(path, units) & slotMask;
        while (slots[slot]) slot = (slot + 1) & slotMask;
        // Stored as index + 1 because 0 marks an empty slot. If a path occurs twice, both records
        // are entered and a search meets the earlier one first.
        slots[slot] = i + 1;
    }
    return true;
}

// A record that Check passed; the texts point into the file's bytes (at even offsets, since
// the header, the fixed part and every text are of even length).
void SavedTags::Read(DWORD at, SavedRecord* out, const wchar_t** path, int* pathUnits) const {
    const BYTE* record = bytes + at;
    out->fileSize = Get64(record);
    out->writeTime = Get64(record + 8);
    out->lengthMs = Get32(record + 16);
    out->hasLength = (Get16(record + 20) & 1) != 0;
    *pathUnits = Get16(record + 22);
    out->titleUnits = Get16(record + 24);
    out->artistUnits = Get16(record + 26);
    out->albumUnits = Get16(record + 28);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(record + SAVED_TAGS_RECORD);
    *path = text;
    // The texts lie end to end: with a path of 10 units and a title of 5, the title starts 10
    // units into the text and the artist 15.
    out->title = text + *pathUnits;
    out->artist = out->title + out->titleUnits;
    out->album = out->artist + out->artistUnits;
}

bool SavedTags::FindAny(const wchar_t* path, SavedRecord* out) const {
    if (!count || !path) return false;
    int units = lstrlenW(path);
    for (unsigned slot = HashUnits(path, units) & slotMask; slots[slot]; slot = (slot + 1) & slotMask) {
        const wchar_t* saved;
        int savedUnits;
        // out is overwritten by each record probed, so after a false result it may hold another
        // track's data.
        Read(offsets[slots[slot] - 1], out, &saved, &savedUnits);
        // The comparison is exact, so a path that differs only in case is not found.
        if (savedUnits == units && memcmp(saved, path, units * sizeof(wchar_t)) == 0) return true;
    }
    return false;
}

bool SavedTags::Find(const wchar_t* path, ULONGLONG fileSize, ULONGLONG writeTime, SavedRecord* out) const {
    // A changed file gives false although out has been filled with its old record.
    return FindAny(path, out) && out->fileSize == fileSize && out->writeTime == writeTime;
}

static int Clamp(int units) {
    // Keeps each count within what Check accepts, since one text beyond the limit would get the
    // whole file refused at the next load.
    return units < 0 ? 0 : units > SAVED_TAGS_MAX_TEXT ? SAVED_TAGS_MAX_TEXT : units;
}

// The writer has no constructor: its fields must be zero before the first Add. The texts are
// copied, so they need to live only for this call, and a false result leaves the records added so
// far as they were.
bool SavedTagsWriter::Add(const wchar_t* path, ULONGLONG fileSize, ULONGLONG writeTime, const SavedRecord& record) {
    int pathUnits = path ? lstrlenW(path) : 0;
    if (pathUnits < 1 || pathUnits > SAVED_TAGS_MAX_PATH) return false;
    int units[3] = {Clamp(record.titleUnits), Clamp(record.artistUnits), Clamp(record.albumUnits)};
    const wchar_t* texts[3] = {record.title, record.artist, record.album};
    // A path of 20 units with texts of 5, 4 and 6 needs 32 + 2 * 35 = 102 bytes.
    DWORD need = SAVED_TAGS_RECORD + 2 * (pathUnits + units[0] + units[1] + units[2]);
    if (!bytes) used = SAVED_TAGS_HEADER;
    // This also guarantees that the growing loop below ends, since at the full
    // SAVED_TAGS_MAX_BYTES the record fits.
    if (need > SAVED_TAGS_MAX_BYTES - used) return false;
    if (!bytes || capacity - used < need) {
        DWORD grown = capacity ? capacity : 256 * 1024;
        while (grown - used < need) grown = grown > SAVED_TAGS_MAX_BYTES / 2 ? SAVED_TAGS_MAX_BYTES : grown * 2;
        // On failure HeapReAlloc leaves the old block alone, so bytes is replaced only after
        // success. AllocZeroed has to take its blocks from the process heap for this to work.
        BYTE* more = static_cast<BYTE*>(bytes ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes, grown)
                                              : AllocZeroed(grown));
        if (!more) return false;
        bytes = more;
        capacity = grown;
    }
    BYTE* at = bytes + used;
    Put64(at, fileSize);
    Put64(at + 8, writeTime);
    Put32(at + 16, record.hasLength ? record.lengthMs : 0);
    Put16(at + 20, record.hasLength ? 1 : 0);
    Put16(at + 22, static_cast<WORD>(pathUnits));
    // The last two bytes of the fixed part are not written; they are zero because new memory is
    // asked for zeroed.
    for (int k = 0; k < 3; ++k) Put16(at + 24 + 2 * k, static_cast<WORD>(units[k]));
    BYTE* text = at + SAVED_TAGS_RECORD;
    memcpy(text, path, pathUnits * sizeof(wchar_t));
    text += pathUnits * sizeof(wchar_t);
    for (int k = 0; k < 3; ++k) {
        // A text of 0 units may come with a null pointer, which memcpy must not be given.
        if (units[k]) memcpy(text, texts[k], units[k] * sizeof(wchar_t));
        text += units[k] * sizeof(wchar_t);
    }
    used += need;
    ++count;
    return true;
}

// The new content goes into a file beside the old one, is flushed, and then replaces it in
// one rename, so a crash or a full disk leaves the old cache or the new one, never half.
bool SavedTagsWriter::WriteTo(const wchar_t* path) {
    // With nothing added, the file is a bare header with a count of 0, which Check accepts.
    if (!bytes) {
        bytes = static_cast<BYTE*>(AllocZeroed(SAVED_TAGS_HEADER));
        if (!bytes) return false;
        used = capacity = SAVED_TAGS_HEADER;
    }
    memcpy(bytes, MAGIC, 8);
    Put32(bytes + 8, SAVED_TAGS_VERSION);
    Put32(bytes + 12, static_cast<DWORD>(count));
    Put32(bytes + 16, used - SAVED_TAGS_HEADER);
    // Taken last, over everything behind the header; a record added later needs another WriteTo.
    Put32(bytes + 20, Fnv1a(bytes + SAVED_TAGS_HEADER, used - SAVED_TAGS_HEADER));
    // A cache the user made read-only stays as it is.
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    int units = lstrlenW(path);
    // Five more units: four for ".tmp" and one for the terminator.
    wchar_t* temporary = static_cast<wchar_t*>(AllocZeroed((units + 5) * sizeof(wchar_t)));
    if (!temporary) return false;
    lstrcpyW(temporary, path);
    lstrcatW(temporary, L".tmp");
    // A leftover of a write that was cut short is ours; CREATE_NEW then makes sure the
    // file written is a new one of ours.
    SetFileAttributesW(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary);
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool done = false;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        done = WriteFile(file, bytes, used, &written, nullptr) && written == used && FlushFileBuffers(file);
        // The file was opened without sharing, so it has to be closed before it can be renamed.
        CloseHandle(file);
        if (done) done = MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!done) DeleteFileW(temporary);
    }
    FreeBlock(temporary);
    return done;
}

void SavedTagsWriter::Free() {
    FreeBlock(bytes);
    // Back to the zero state that Add and WriteTo start from, so the writer can be used again.
    bytes = nullptr;
    used = capacity = 0;
    count = 0;
}

bool FileStamp(const wchar_t* path, ULONGLONG* fileSize, ULONGLONG* writeTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    *fileSize = static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    *writeTime = static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

wchar_t* SavedTagsPath() {
    DWORD const capacity = 32768;
    wchar_t* path = static_cast<wchar_t*>(AllocZeroed(capacity * sizeof(wchar_t)));
    if (!path) return nullptr;
    DWORD units = GetModuleFileNameW(nullptr, path, capacity);
    // GetModuleFileNameW returns 0 on failure and the full capacity when the path was cut short;
    // neither gives a usable folder.
    int folder = units > 0 && units < capacity ? FolderLengthOf(path) : -1;
    wchar_t const name[] = L"\\profile\\tags.cache";
    // The size of name includes its terminator, 20 units in all, so a folder of up to 32748 units
    // fits.
    if (folder < 0 || static_cast<DWORD>(folder) + sizeof(name) / sizeof(name[0]) > capacity) {
        FreeBlock(path);
        return nullptr;
    }
    lstrcpyW(path + folder, name);
    return path;
}
