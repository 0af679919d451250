// The playlist window's edits: remove, clean up, move, sort, undo and redo.
// Each one is a host request, then the same change on the window's own copy of
// the list, so even 100,000 tracks are never read again after an edit.
#include "module/PlaylistWindow.h"
#include <commctrl.h>
#include <stdlib.h>
#include "module/ModuleHeap.h"
#include "module/NaturalOrder.h"
#include "module/Texts.h"
#include "module/WindowIds.h"

HMENU BuildEditMenu() {
    HMENU edit = CreatePopupMenu();
    if (!edit) return nullptr;
    HMENU sort = CreatePopupMenu();
    if (!sort || !AppendMenuW(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(sort), TEXT_MENU_SORT)) {
        if (sort) DestroyMenu(sort);
        DestroyMenu(edit);
        return nullptr;
    }
    AppendMenuW(sort, MF_STRING, IDC_SORTNAME, TEXT_MENU_SORTNAME);
    AppendMenuW(sort, MF_STRING, IDC_SORTFOLDER, TEXT_MENU_SORTFOLDER);
    AppendMenuW(sort, MF_STRING, IDC_SORTPATH, TEXT_MENU_SORTPATH);
    AppendMenuW(sort, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sort, MF_STRING, IDC_SORTTITLE, TEXT_MENU_SORTTITLE);
    AppendMenuW(sort, MF_STRING, IDC_SORTARTIST, TEXT_MENU_SORTARTIST);
    AppendMenuW(sort, MF_STRING, IDC_SORTALBUM, TEXT_MENU_SORTALBUM);
    AppendMenuW(sort, MF_STRING, IDC_SORTLENGTH, TEXT_MENU_SORTLENGTH);
    AppendMenuW(sort, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sort, MF_STRING, IDC_REVERSE, TEXT_MENU_REVERSE);
    AppendMenuW(sort, MF_STRING, IDC_SHUFFLE, TEXT_MENU_SHUFFLE);
    // The sort submenu was appended first only to own it at once; it goes last.
    RemoveMenu(edit, 0, MF_BYPOSITION);
    AppendMenuW(edit, MF_STRING, IDC_UNDO, TEXT_MENU_UNDO);
    AppendMenuW(edit, MF_STRING, IDC_REDO, TEXT_MENU_REDO);
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDC_REMOVE, TEXT_MENU_REMOVE);
    AppendMenuW(edit, MF_STRING, IDC_REMOVEMISSING, TEXT_MENU_REMOVEMISSING);
    AppendMenuW(edit, MF_STRING, IDC_REMOVEDUPLICATES, TEXT_MENU_REMOVEDUPLICATES);
    AppendMenuW(edit, MF_STRING, IDC_CLEAR, TEXT_MENU_CLEAR);
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDC_MOVEUP, TEXT_MENU_MOVEUP);
    AppendMenuW(edit, MF_STRING, IDC_MOVEDOWN, TEXT_MENU_MOVEDOWN);
    AppendMenuW(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(sort), TEXT_MENU_SORT);
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDC_FIND, TEXT_MENU_FIND);
    AppendMenuW(edit, MF_STRING, IDC_SELECTALL, TEXT_MENU_SELECTALL);
    return edit;
}

void PlaylistWindow::ShowContextMenu(LPARAM at) {
    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {
        // From the keyboard: at the focused row, or the list's corner.
        RECT row = {0, 0, 0, 0};
        int focused = tracks.RowOfTrack(list.Focused());
        row.left = LVIR_BOUNDS;
        if (focused < 0 || !SendMessageW(list.window, LVM_GETITEMRECT, focused, reinterpret_cast<LPARAM>(&row)))
            row.left = row.bottom = 0;
        point.x = row.left;
        point.y = row.bottom;
        ClientToScreen(list.window, &point);
    }
    HMENU menu = BuildEditMenu();
    if (!menu) return;
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, 0, window, nullptr);
    DestroyMenu(menu);
}

static int* AllocIndices(int count) {
    return static_cast<int*>(AllocZeroed((count > 0 ? count : 1) * sizeof(int)));
}

bool PlaylistWindow::InStep() {
    if (host.Count() == tracks.count) return true;
    Resync();
    return false;
}

void PlaylistWindow::ForgetSort() {
    pendingSort = 0;
    sortedBy = 0;
    list.ShowSortMark(0, false);
}

void PlaylistWindow::Resync() {
    ForgetSteps();
    ++editSerial;
    Refresh();
}

void PlaylistWindow::OnTracksChanged() {
    if (editing || !window) return;
    // Someone else changed the list: our copy and our steps no longer match it.
    Resync();
}

bool PlaylistWindow::TakeOut(const int* ascending, int n, wchar_t** out) {
    // The rows go, and what the list view would keep selected of them is wrong
    // anyway; letting it go first spares the list the work of shrinking it.
    list.ClearSelection();
    // The player takes one kind of edit, a new order: the tracks that stay.
    int count = tracks.count;
    int* order = static_cast<int*>(AllocZeroed((count - n > 0 ? count - n : 1) * sizeof(int)));
    if (!order) return false;
    int kept = 0;
    for (int i = 0, next = 0; i < count; ++i) {
        if (next < n && ascending[next] == i) ++next;
        else order[kept++] = i;
    }
    editing = true;
    int answer = host.SetOrder(order, kept);
    editing = false;
    FreeBlock(order);
    if (answer != count) return false;
    tracks.TakeOut(ascending, n, out);
    return true;
}

// The steps go, and so do the removed tracks the player kept for them.
void PlaylistWindow::ForgetSteps() {
    history.Clear();
    host.ForgetRemoved();
}

bool PlaylistWindow::PutIn(const int* positions, int n, wchar_t** in) {
    list.ClearSelection();
    editing = true;
    // The player kept the very tracks the step took out, with the lines of the
    // playlist file kept after them. Only when it no longer has them (or is a
    // player without that request) do their paths go back as new tracks, and
    // what it still keeps is then out of step with our history.
    int answer = host.RestoreRemoved(n, tracks.count + n);
    if (answer != n) {
        host.ForgetRemoved();
        answer = host.RestoreTracks(positions, n, in);
    }
    editing = false;
    if (answer != n) return false;
    if (!tracks.PutIn(positions, n, in)) {
        // The host has them; read the list again rather than show another.
        for (int i = 0; i < n; ++i) FreeBlock(in[i]);
        Resync();
    }
    return true;
}

bool PlaylistWindow::Reorder(const int* order) {
    editing = true;
    int answer = host.SetOrder(order, tracks.count);
    editing = false;
    if (answer != tracks.count) return false;
    if (!tracks.Permute(order)) Resync();
    return true;
}

// The tag cache goes by index, so after an edit its entries are made again
// for the tracks where they now stand (what was read is kept, by path). While
// the library cannot read tags nothing is read to keep, and the cache is put
// in step once it can (OnTrackStarted).
void PlaylistWindow::FollowTags() {
    if (!tagReader.CanRead()) return;
    tags.Reset(tracks);
    tagReader.Wake();
}

// The status bar's notice, the current track's mark and the title after an
// edit. The tags follow their tracks; the order is no longer a sort's (Sort
// and a remove, which keeps it, put the mark back), and a sort waiting for the
// tags is off.
void PlaylistWindow::AfterEdit(const wchar_t* text, int number) {
    ++editSerial;
    FollowTags();
    ForgetSort();
    if (text) wsprintfW(notice, text, number);
    int now = host.Current();
    tracks.current = now < tracks.count ? now : -1;
    list.Show(tracks);
    UpdateState();
}

void PlaylistWindow::RemoveSet(int* ascending, int n) {
    wchar_t** paths = static_cast<wchar_t**>(AllocZeroed(n * sizeof(wchar_t*)));
    if (!paths || !TakeOut(ascending, n, paths)) {
        FreeBlock(paths);
        FreeBlock(ascending);
        lstrcpynW(notice, TEXT_STATUS_EDITREFUSED, sizeof(notice) / sizeof(notice[0]));
        Resync();
        return;
    }
    int first = ascending[0];
    EditStep step = {EditStep::REMOVE, n, ascending, paths, true};
    history.Push(step);
    int sorted = sortedBy;
    bool descending = sortedDescending;
    AfterEdit(TEXT_STATUS_REMOVED, n);
    // What is left is still in that order.
    sortedBy = sorted;
    sortedDescending = descending;
    list.ShowSortMark(sorted, descending);
    int focus = first < tracks.count ? first : tracks.count - 1;
    if (focus >= 0) list.SelectOnly(&focus, 1, focus);
    else list.SelectOnly(nullptr, 0, -1);
}

void PlaylistWindow::RemoveSelected() {
    if (!InStep()) return;
    int n = 0;
    int* selected = list.SelectedAlloc(&n);
    if (!selected) return;
    RemoveSet(selected, n);
}

void PlaylistWindow::ClearAll() {
    if (!InStep() || tracks.count == 0) return;
    if (MessageBoxW(window, TEXT_CLEAR_CONFIRM, TEXT_CLEAR_TITLE, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return;
    if (!InStep() || tracks.count == 0) return;
    int* all = AllocIndices(tracks.count);
    if (!all) return;
    for (int i = 0; i < tracks.count; ++i) all[i] = i;
    RemoveSet(all, tracks.count);
    lstrcpynW(notice, TEXT_STATUS_CLEARED, sizeof(notice) / sizeof(notice[0]));
    UpdateState();
}

void PlaylistWindow::RemoveMissing() {
    if (check.Running() || !InStep() || tracks.count == 0) return;
    if (!check.Start(window, tracks.paths, tracks.count, editSerial)) return;
    OnMissingProgress(0);
}

void PlaylistWindow::OnMissingProgress(int done) {
    if (!check.Running()) return;
    wsprintfW(notice, TEXT_STATUS_CHECKING, done, check.count);
    UpdateState();
}

void PlaylistWindow::OnMissingDone() {
    if (!check.Running()) return;
    check.Finish();
    bool stale = check.serial != editSerial || check.count != tracks.count;
    // The saved lines the player could not load at start are missing files too.
    if (!check.WasCancelled() && !stale) host.DropUnloaded();
    if (check.WasCancelled() || stale) {
        lstrcpynW(notice, check.WasCancelled() ? TEXT_STATUS_CHECKCANCELLED : TEXT_STATUS_CHECKSTALE,
                  sizeof(notice) / sizeof(notice[0]));
        check.Release();
        UpdateState();
        return;
    }
    int n = 0;
    for (int i = 0; i < check.count; ++i) n += check.missing[i];
    int* gone = n ? AllocIndices(n) : nullptr;
    if (gone) {
        int at = 0;
        for (int i = 0; i < check.count; ++i)
            if (check.missing[i]) gone[at++] = i;
    }
    check.Release();
    if (!n) {
        lstrcpynW(notice, TEXT_STATUS_NOMISSING, sizeof(notice) / sizeof(notice[0]));
        UpdateState();
        return;
    }
    if (gone && InStep()) RemoveSet(gone, n);
    else FreeBlock(gone);
}

// The table the sort comparisons read; the window's thread is the only one sorting.
static const TrackTable* sortTable;

static int CompareIndex(const void* a, const void* b) {
    int left = *static_cast<const int*>(a), right = *static_cast<const int*>(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

// Paths as Windows compares them: ordinal, ignoring case; equal ones in list order.
static int ComparePathsOrdinal(const void* a, const void* b) {
    int left = *static_cast<const int*>(a), right = *static_cast<const int*>(b);
    int order = CompareStringOrdinal(sortTable->Path(left), -1, sortTable->Path(right), -1, TRUE);
    if (order == CSTR_LESS_THAN) return -1;
    if (order == CSTR_GREATER_THAN) return 1;
    return CompareIndex(a, b);
}

static int CompareTexts(const wchar_t* a, const wchar_t* b) {
    return CompareNatural(a, lstrlenW(a), b, lstrlenW(b));
}

// The sort keys: <0, 0 or >0 as track left goes before, with or after right.
static int NameKey(int left, int right) {
    return CompareTexts(FileNameOf(sortTable->Path(left)), FileNameOf(sortTable->Path(right)));
}

static int PathKey(int left, int right) {
    return CompareTexts(sortTable->Path(left), sortTable->Path(right));
}

static int FolderKey(int left, int right) {
    const wchar_t* leftPath = sortTable->Path(left);
    const wchar_t* rightPath = sortTable->Path(right);
    int order = CompareNatural(leftPath, FolderLengthOf(leftPath), rightPath, FolderLengthOf(rightPath));
    return order ? order : NameKey(left, right);
}

// The tags as the cache compares them: natural order, tracks without the tag last.
static TrackInfoCache* sortTags;
static TagColumn sortColumn;

static int TagKey(int left, int right) {
    return sortTags->Compare(left, right, sortColumn);
}

static int (*sortKey)(int left, int right);
static int sortSign;  // 1, or -1 for the reversed order

// By the key, turned by the sign; equal ones in list order.
static int CompareSorted(const void* a, const void* b) {
    int left = *static_cast<const int*>(a), right = *static_cast<const int*>(b);
    int order = sortKey(left, right) * sortSign;
    return order ? order : CompareIndex(a, b);
}

static bool IsTagSort(int id) {
    return id >= IDC_SORTTITLE && id <= IDC_SORTLENGTH;
}

// The order a sort command gives, a heap block; null when memory ran out.
static int* SortedOrder(const TrackTable& tracks, TrackInfoCache& tags, int id, bool descending) {
    int n = tracks.count;
    int* order = AllocIndices(n);
    if (!order) return nullptr;
    for (int i = 0; i < n; ++i) order[i] = i;
    sortTable = &tracks;
    sortTags = &tags;
    sortSign = descending ? -1 : 1;
    sortKey = id == IDC_SORTNAME ? NameKey : id == IDC_SORTPATH ? PathKey : id == IDC_SORTFOLDER ? FolderKey : TagKey;
    if (IsTagSort(id)) sortColumn = static_cast<TagColumn>(TAG_COLUMN_TITLE + (id - IDC_SORTTITLE));
    switch (id) {
    case IDC_REVERSE:
        for (int i = 0; i < n; ++i) order[i] = n - 1 - i;
        break;
    case IDC_SHUFFLE: {
        // Once, not a play mode: any fair shuffle will do.
        DWORD state = GetTickCount() ^ (GetCurrentThreadId() << 16) ^ 0x9E3779B9u;
        for (int i = n - 1; i > 0; --i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            int j = static_cast<int>(state % static_cast<DWORD>(i + 1));
            int kept = order[i];
            order[i] = order[j];
            order[j] = kept;
        }
        break;
    }
    default: qsort(order, n, sizeof(int), CompareSorted); break;
    }
    sortTable = nullptr;
    sortTags = nullptr;
    return order;
}

// After a new order, the same tracks stay selected where they went.
void PlaylistWindow::SelectReordered(const int* order, const int* selected, int n) {
    if (!selected || n <= 0) return;
    unsigned char* marked = static_cast<unsigned char*>(AllocZeroed(tracks.count > 0 ? tracks.count : 1));
    int* now = AllocIndices(n);
    if (marked && now) {
        for (int i = 0; i < n; ++i) marked[selected[i]] = 1;
        int at = 0;
        for (int i = 0; i < tracks.count && at < n; ++i)
            if (marked[order[i]]) now[at++] = i;
        list.SelectOnly(now, at, at ? now[0] : -1);
    }
    FreeBlock(marked);
    FreeBlock(now);
}

static bool IsIdentity(const int* order, int n) {
    for (int i = 0; i < n; ++i)
        if (order[i] != i) return false;
    return true;
}

void PlaylistWindow::Sort(int id, bool descending) {
    pendingSort = 0;
    if (!InStep() || tracks.count < 2) return;
    // By the tags, every track is read first: the sort waits for the reader
    // (OnTagsRead runs it), and the window goes on meanwhile. A library that
    // cannot read tags leaves nothing to wait for.
    TagTotals read = tags.Totals();
    if (IsTagSort(id) && tagReader.CanRead() && read.read < read.count) {
        pendingSort = id;
        pendingDescending = descending;
        lstrcpynW(notice, TEXT_STATUS_SORTWAITING, sizeof(notice) / sizeof(notice[0]));
        UpdateState();
        return;
    }
    int* order = SortedOrder(tracks, tags, id, descending);
    if (!order) return;
    bool byKey = id != IDC_SHUFFLE && id != IDC_REVERSE;
    if (byKey && IsIdentity(order, tracks.count)) {
        FreeBlock(order);
        lstrcpynW(notice, TEXT_STATUS_SORTED, sizeof(notice) / sizeof(notice[0]));
        list.ShowSortMark(id, descending);
        sortedBy = id;
        sortedDescending = descending;
        UpdateState();
        return;
    }
    int n = 0;
    int* selected = list.SelectedAlloc(&n);
    if (!Reorder(order)) {
        FreeBlock(order);
        FreeBlock(selected);
        lstrcpynW(notice, TEXT_STATUS_EDITREFUSED, sizeof(notice) / sizeof(notice[0]));
        Resync();
        return;
    }
    EditStep step = {EditStep::REORDER, tracks.count, order, nullptr, false};
    AfterEdit(TEXT_STATUS_SORTED, 0);
    if (byKey) {
        list.ShowSortMark(id, descending);
        sortedBy = id;
        sortedDescending = descending;
    }
    SelectReordered(order, selected, n);
    history.Push(step);
    FreeBlock(selected);
}

// A click on a column's header sorts by it; a second click on the same one
// reverses the order.
void PlaylistWindow::SortByColumn(int column) {
    int id = list.SortOfColumn(column);
    if (id) Sort(id, id == sortedBy && !sortedDescending);
}

void PlaylistWindow::OnTagsReadForSort() {
    TagTotals read = tags.Totals();
    if (pendingSort && read.read >= read.count) Sort(pendingSort, pendingDescending);
}

// The selected rows in ascending order, a heap block, and their number in *n;
// null when none is selected.
int* PlaylistWindow::SelectedRowsAlloc(int* n) const {
    int* rows = list.SelectedAlloc(n);
    if (rows && tracks.Filtered())
        for (int i = 0; i < *n; ++i) rows[i] = tracks.RowOfTrack(rows[i]);
    return rows;
}

// A new order of the rows shown (rowOrder: RowCount() old rows) as a new order
// of the whole list: the shown tracks take one another's places and the
// hidden ones keep theirs, so with a filter a move is a move among the tracks
// the user sees. A heap block; null when memory ran out.
int* PlaylistWindow::OrderOfRows(const int* rowOrder) const {
    int* order = AllocIndices(tracks.count);
    if (!order) return nullptr;
    for (int i = 0; i < tracks.count; ++i) order[i] = i;
    int rows = tracks.RowCount();
    for (int row = 0; row < rows; ++row) order[tracks.TrackOfRow(row)] = tracks.TrackOfRow(rowOrder[row]);
    return order;
}

// Applies a new order of the rows (taken over) as a step of the history; the
// tracks of the selected rows stay selected where they went.
void PlaylistWindow::MoveRows(int* rowOrder, const int* selected, int n) {
    int count = tracks.count;
    int* order = rowOrder ? OrderOfRows(rowOrder) : nullptr;
    FreeBlock(rowOrder);
    int* moved = order ? AllocIndices(n) : nullptr;
    if (!moved || IsIdentity(order, count)) {
        FreeBlock(order);
        FreeBlock(moved);
        return;
    }
    for (int i = 0; i < n; ++i) moved[i] = tracks.TrackOfRow(selected[i]);
    if (!Reorder(order)) {
        FreeBlock(order);
        FreeBlock(moved);
        lstrcpynW(notice, TEXT_STATUS_EDITREFUSED, sizeof(notice) / sizeof(notice[0]));
        Resync();
        return;
    }
    EditStep step = {EditStep::REORDER, count, order, nullptr, false};
    AfterEdit(TEXT_STATUS_MOVED, 0);
    SelectReordered(order, moved, n);
    history.Push(step);
    FreeBlock(moved);
}

// The order of the rows with each selected row one place up (delta -1) or
// down (1), past the next row that is not selected; a selected row at the edge
// stays. False when memory ran out.
static bool StepSelected(int* order, int rows, const int* selected, int n, int delta) {
    unsigned char* marked = static_cast<unsigned char*>(AllocZeroed(rows > 0 ? rows : 1));
    if (!marked) return false;
    for (int i = 0; i < rows; ++i) order[i] = i;
    for (int i = 0; i < n; ++i) marked[selected[i]] = 1;
    for (int k = 1; k < rows; ++k) {
        int i = delta < 0 ? k : rows - 1 - k;  // the row that may pass the one before it (up) or after it
        int j = i + delta;
        if (marked[order[i]] && !marked[order[j]]) {
            int kept = order[i];
            order[i] = order[j];
            order[j] = kept;
        }
    }
    FreeBlock(marked);
    return true;
}

// The order of the rows with the selected ones, in their order, before the
// first unselected row at or after position (at the end when there is none).
static void PlaceSelected(int* order, int rows, const int* selected, int n, int position) {
    int at = 0, next = 0;
    bool placed = false;
    for (int i = 0; i <= rows; ++i) {
        bool moved = i < rows && next < n && selected[next] == i;
        if (!placed && i >= position && !moved) {
            for (int k = 0; k < n; ++k) order[at++] = selected[k];
            placed = true;
        }
        if (i == rows) break;
        if (moved) ++next;
        else order[at++] = i;
    }
}

// The selected rows moved as one step: by delta (-1 up, 1 down) as
// StepSelected moves them, or with delta 0 to position as PlaceSelected does.
void PlaylistWindow::MoveSelected(int delta, int position) {
    if (!InStep()) return;
    int n = 0;
    int* selected = SelectedRowsAlloc(&n);
    if (!selected) return;
    int rows = tracks.RowCount();
    int* order = AllocIndices(rows);
    if (order && delta) {
        if (!StepSelected(order, rows, selected, n, delta)) {
            FreeBlock(order);
            order = nullptr;  // nothing moves
        }
    } else if (order) {
        PlaceSelected(order, rows, selected, n, position);
    }
    MoveRows(order, selected, n);
    FreeBlock(selected);
}

void PlaylistWindow::RecordInsert(int position, int added) {
    int* positions = AllocIndices(added);
    wchar_t** paths = static_cast<wchar_t**>(AllocZeroed(added * sizeof(wchar_t*)));
    if (!positions || !paths) {
        FreeBlock(positions);
        FreeBlock(paths);
        ForgetSteps();
        return;
    }
    for (int i = 0; i < added; ++i) positions[i] = position + i;
    EditStep step = {EditStep::INSERT, added, positions, paths, false};
    history.Push(step);
    ++editSerial;
}

bool PlaylistWindow::Apply(EditStep& step, bool forward) {
    if (step.kind == EditStep::REORDER) {
        if (step.count != tracks.count) return false;
        if (forward) return Reorder(step.indices);
        int* inverse = AllocIndices(step.count);
        if (!inverse) return false;
        for (int i = 0; i < step.count; ++i) inverse[step.indices[i]] = i;
        bool done = Reorder(inverse);
        FreeBlock(inverse);
        return done;
    }
    bool takeOut = (step.kind == EditStep::REMOVE) == forward;
    if (takeOut) {
        if (step.pathsOut || !TakeOut(step.indices, step.count, step.paths)) return false;
        step.pathsOut = true;
        return true;
    }
    if (!step.pathsOut || !PutIn(step.indices, step.count, step.paths)) return false;
    step.pathsOut = false;
    return true;
}

// The rows an undone or redone step leaves selected: the tracks it put back
// or moved; nothing for tracks it took out, whose place gets the focus.
static void SelectAfterStep(TrackListView& list, const EditStep& step, bool putIn, int count) {
    if (step.kind == EditStep::REORDER) {
        list.SelectOnly(nullptr, 0, -1);
        return;
    }
    if (putIn) {
        list.SelectOnly(step.indices, step.count, step.indices[0]);
        return;
    }
    int focus = step.indices[0] < count ? step.indices[0] : count - 1;
    if (focus >= 0) list.SelectOnly(&focus, 1, focus);
    else list.SelectOnly(nullptr, 0, -1);
}

// Takes back (forward false) or makes again the next step of the history.
void PlaylistWindow::Step(bool forward) {
    EditStep* step = forward ? history.ToRedo() : history.ToUndo();
    if (!step) {
        lstrcpynW(notice, forward ? TEXT_STATUS_NOTHINGTOREDO : TEXT_STATUS_NOTHINGTOUNDO,
                  sizeof(notice) / sizeof(notice[0]));
        UpdateState();
        return;
    }
    if (!InStep()) return;
    if (!Apply(*step, forward)) {
        lstrcpynW(notice, TEXT_STATUS_EDITREFUSED, sizeof(notice) / sizeof(notice[0]));
        Resync();
        return;
    }
    if (forward) history.Redone();
    else history.Undone();
    AfterEdit(forward ? TEXT_STATUS_REDONE : TEXT_STATUS_UNDONE, 0);
    // Undoing a remove and redoing an add put tracks in.
    SelectAfterStep(list, *step, step->kind == (forward ? EditStep::INSERT : EditStep::REMOVE), tracks.count);
}

void PlaylistWindow::Undo() { Step(false); }

void PlaylistWindow::Redo() { Step(true); }

void PlaylistWindow::RemoveDuplicates() {
    if (!InStep() || tracks.count < 2) return;
    int count = tracks.count;
    int* byPath = AllocIndices(count);
    unsigned char* doomed = static_cast<unsigned char*>(AllocZeroed(count));
    if (!byPath || !doomed) {
        FreeBlock(byPath);
        FreeBlock(doomed);
        return;
    }
    for (int i = 0; i < count; ++i) byPath[i] = i;
    sortTable = &tracks;
    qsort(byPath, count, sizeof(int), ComparePathsOrdinal);
    sortTable = nullptr;
    // Equal paths lie together, the first in list order first: the others go.
    int n = 0;
    for (int i = 1; i < count; ++i) {
        if (CompareStringOrdinal(tracks.Path(byPath[i - 1]), -1, tracks.Path(byPath[i]), -1, TRUE) == CSTR_EQUAL) {
            doomed[byPath[i]] = 1;
            ++n;
        }
    }
    FreeBlock(byPath);
    int* gone = n ? AllocIndices(n) : nullptr;
    if (gone) {
        int at = 0;
        for (int i = 0; i < count; ++i)
            if (doomed[i]) gone[at++] = i;
    }
    FreeBlock(doomed);
    if (!n) {
        lstrcpynW(notice, TEXT_STATUS_NODUPLICATES, sizeof(notice) / sizeof(notice[0]));
        UpdateState();
        return;
    }
    if (gone) RemoveSet(gone, n);
}

// Dragging selected rows within the list: the mouse is ours until the button
// goes up, the insertion mark shows where they would go, and the drop moves them.
void PlaylistWindow::BeginDrag() {
    if (tracks.RowCount() == 0 || SendMessageW(list.window, LVM_GETSELECTEDCOUNT, 0, 0) <= 0) return;
    dragging = true;
    dropPosition = -1;
    SetCapture(window);
}

int PlaylistWindow::DropPositionAt(POINT inList) const {
    int count = tracks.RowCount();
    if (count == 0) return 0;
    int top = static_cast<int>(SendMessageW(list.window, LVM_GETTOPINDEX, 0, 0));
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    if (!SendMessageW(list.window, LVM_GETITEMRECT, top, reinterpret_cast<LPARAM>(&row))) return count;
    int height = row.bottom - row.top;
    if (height <= 0) return count;
    // The gap nearest the pointer: above a row's middle is before it.
    int offset = inList.y - row.top + height / 2;
    int position = top + (offset >= 0 ? offset / height : -((height - 1 - offset) / height));
    return position < 0 ? 0 : position > count ? count : position;
}

void PlaylistWindow::OnDragMove(POINT atScreen) {
    POINT at = atScreen;
    ScreenToClient(list.window, &at);
    RECT client;
    GetClientRect(list.window, &client);
    // Near the top or the bottom the list scrolls, so far rows can be reached.
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list.window, LVM_GETITEMRECT, SendMessageW(list.window, LVM_GETTOPINDEX, 0, 0),
                 reinterpret_cast<LPARAM>(&row));
    int height = row.bottom - row.top > 0 ? row.bottom - row.top : 16;
    if (at.y < row.top) SendMessageW(list.window, LVM_SCROLL, 0, -height);
    else if (at.y > client.bottom - height / 2) SendMessageW(list.window, LVM_SCROLL, 0, height);
    int position = DropPositionAt(at);
    if (position == dropPosition) return;
    dropPosition = position;
    LVINSERTMARK mark = {sizeof(mark), 0, position, 0};
    if (position >= tracks.RowCount()) {
        mark.iItem = tracks.RowCount() - 1;
        mark.dwFlags = LVIM_AFTER;
    }
    SendMessageW(list.window, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark));
}

void PlaylistWindow::EndDrag(bool drop) {
    if (!dragging) return;
    dragging = false;
    LVINSERTMARK none = {sizeof(none), 0, -1, 0};
    SendMessageW(list.window, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&none));
    if (GetCapture() == window) ReleaseCapture();
    if (drop && dropPosition >= 0) MoveSelected(0, dropPosition);
}

void PlaylistWindow::ShowFilter() {
    if (!filterBox) return;
    if (!IsWindowVisible(filterBox)) {
        ShowWindow(filterBox, SW_SHOW);
        RECT client;
        GetClientRect(window, &client);
        OnSize(client.right, client.bottom);
    }
    SetFocus(filterBox);
    SendMessageW(filterBox, EM_SETSEL, 0, -1);
}

void PlaylistWindow::HideFilter() {
    SetWindowTextW(filterBox, L"");  // its change notice clears the filter
    ShowWindow(filterBox, SW_HIDE);
    RECT client;
    GetClientRect(window, &client);
    OnSize(client.right, client.bottom);
    SetFocus(list.window);
}

// The filter follows the text as it is typed; the tracks that were selected
// stay selected where they are still shown.
void PlaylistWindow::OnFilterChanged() {
    int length = GetWindowTextLengthW(filterBox);
    wchar_t* text = static_cast<wchar_t*>(AllocZeroed((length + 1) * sizeof(wchar_t)));
    if (!text) return;
    GetWindowTextW(filterBox, text, length + 1);
    int n = 0;
    int* selected = list.SelectedAlloc(&n);
    int focused = list.Focused();
    tracks.SetFilter(text);
    FreeBlock(text);
    list.Show(tracks);
    list.SelectOnly(selected, n, focused);
    FreeBlock(selected);
    UpdateState();
}
