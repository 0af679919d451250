// Rebuilds the module's copy of the playlist from the host's answers.
#include "module/TrackTable.h"
#include "module/HostLink.h"
#include "module/ModuleHeap.h"
#include <shlwapi.h>
#include <string.h>

// Clear runs first, so a failed table allocation leaves an empty table. Paths are then read in
// blocks, and the ones the blocks did not deliver are fetched singly. The filter survives a reload
// and is applied to the new paths.
bool TrackTable::Reload(const HostLink& host) {
    Clear();
    int total = host.Count();
    wchar_t** table = total ? static_cast<wchar_t**>(AllocZeroed(total * sizeof(wchar_t*))) : nullptr;
    if (total && !table) return false;
    // Many paths per request; one request per track only where the host gives
    // no more (or a path does not fit the block).
    int const BLOCK_UNITS = 1 << 18;
    wchar_t* block = static_cast<wchar_t*>(AllocZeroed(BLOCK_UNITS * sizeof(wchar_t)));
    int next = 0;
    while (block && next < total) {
        int got = host.TrackPaths(next, block, BLOCK_UNITS);
        // More paths than remain would write past the end of table.
        if (got <= 0 || got > total - next) break;
        const wchar_t* at = block;
        const wchar_t* end = block + BLOCK_UNITS;
        int i = 0;
        for (; i < got && at < end; ++i) {
            int length = 0;
            while (at + length < end && at[length]) ++length;
            // No terminator before the block's end means a cut path: it is not stored, and the
            // single requests below start with it.
            if (at + length >= end) break;
            wchar_t* path = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
            if (path) memcpy(path, at, length * sizeof(wchar_t));
            table[next + i] = path;
            at += length + 1;
        }
        next += i;
        if (i < got) break;
    }
    FreeBlock(block);
    // Starts at 0 when the block could not be allocated.
    for (int i = next; i < total; ++i) table[i] = host.TrackPathAlloc(i);
    paths = table;
    count = total;
    int now = host.Current();
    current = now < count ? now : -1;
    ApplyFilter();
    return true;
}

void TrackTable::Clear() {
    FreeBlock(rows);
    rows = nullptr;
    rowCount = 0;
    // Needs the old count, so count is reset only afterwards.
    for (int i = 0; i < count; ++i) FreeBlock(paths[i]);
    FreeBlock(paths);
    paths = nullptr;
    count = 0;
    current = -1;
}

const wchar_t* TrackTable::Path(int index) const {
    if (index < 0 || index >= count || !paths[index]) return L"";
    return paths[index];
}

// Ownership of the taken paths passes to out. The rest close up in place: with A B C D and
// ascending {1, 3}, out gets B D and A C stay.
bool TrackTable::TakeOut(const int* ascending, int n, wchar_t** out) {
    int kept = 0, next = 0;
    for (int i = 0; i < count; ++i) {
        if (next < n && ascending[next] == i) out[next++] = paths[i];
        else paths[kept++] = paths[i];
    }
    count = kept;
    ApplyFilter();
    return true;
}

// Positions count in the finished list: A C with B D put in at {1, 3} gives A B C D. On failure
// the paths in in still belong to the caller.
bool TrackTable::PutIn(const int* positions, int n, wchar_t** in) {
    int total = count + n;
    wchar_t** table = static_cast<wchar_t**>(AllocZeroed((total > 0 ? total : 1) * sizeof(wchar_t*)));
    if (!table) return false;
    int old = 0, next = 0;
    for (int at = 0; at < total; ++at) {
        if (next < n && positions[next] == at) table[at] = in[next++];
        else table[at] = old < count ? paths[old++] : nullptr;
    }
    FreeBlock(paths);
    paths = table;
    count = total;
    ApplyFilter();
    return true;
}

// order {2, 0, 1} turns A B C into C A B. Each old index must occur exactly once, or one path is
// lost and another is freed twice by Clear.
bool TrackTable::Permute(const int* order) {
    wchar_t** table = static_cast<wchar_t**>(AllocZeroed((count > 0 ? count : 1) * sizeof(wchar_t*)));
    if (!table) return false;
    for (int i = 0; i < count; ++i) table[i] = paths[order[i]];
    FreeBlock(paths);
    paths = table;
    ApplyFilter();
    return true;
}

void TrackTable::SetFilter(const wchar_t* text) {
    FreeBlock(filter);
    filter = text && *text ? DuplicateTextAlloc(text) : nullptr;
    ApplyFilter();
}

// A name or a folder that contains the text; the folder is compared on its own,
// so a match never runs across the backslash between them.
static bool Matches(const wchar_t* path, const wchar_t* text, wchar_t* folder) {
    if (StrStrIW(FileNameOf(path), text)) return true;
    int length = FolderLengthOf(path);
    // Leaves room for the terminator in ApplyFilter's buffer of 32768 characters.
    if (length > 32767) length = 32767;
    memcpy(folder, path, length * sizeof(wchar_t));
    folder[length] = 0;
    return StrStrIW(folder, text) != nullptr;
}

void TrackTable::ApplyFilter() {
    FreeBlock(rows);
    rows = nullptr;
    rowCount = 0;
    if (!filter) return;
    rows = static_cast<int*>(AllocZeroed((count > 0 ? count : 1) * sizeof(int)));
    wchar_t* folder = static_cast<wchar_t*>(AllocZeroed(32768 * sizeof(wchar_t)));
    // If either allocation failed, rowCount stays 0 and the filtered list shows no rows, so rows
    // is not read.
    if (rows && folder) {
        // Going up through the tracks keeps rows ascending, which the binary search in RowOfTrack
        // relies on.
        for (int i = 0; i < count; ++i)
            if (Matches(Path(i), filter, folder)) rows[rowCount++] = i;
    }
    FreeBlock(folder);
}

int TrackTable::TrackOfRow(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    return filter ? rows[row] : row;
}

int TrackTable::RowOfTrack(int track) const {
    if (track < 0 || track >= count) return -1;
    if (!filter) return track;
    // With rows {2, 5, 9}, track 9 is found at row 2 in two steps; track 4 ends with low above
    // high and gives -1.
    int low = 0, high = rowCount - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        if (rows[middle] == track) return middle;
        if (rows[middle] < track) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}
