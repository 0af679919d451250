// The virtual list view of the tracks. Being virtual (LVS_OWNERDATA), it keeps
// no copy of the texts: each cell is formatted from the TrackTable when drawn.
#include "module/TrackListView.h"
#include "module/ModuleHeap.h"
#include "module/Texts.h"
#include "module/TrackInfoCache.h"
#include "module/TrackTable.h"
#include "module/WindowIds.h"

// The tag columns come after the folder by number, so the first three keep theirs, and are
// shown between the file name and the folder.
enum { COLUMN_NUMBER, COLUMN_NAME, COLUMN_FOLDER, COLUMN_TITLE, COLUMN_ARTIST, COLUMN_ALBUM, COLUMN_LENGTH,
       COLUMN_COUNT };

static void AddColumn(HWND list, int column, const wchar_t* text, int width) {
    LVCOLUMNW info;
    memset(&info, 0, sizeof(info));
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    info.pszText = const_cast<wchar_t*>(text);
    info.cx = width;
    info.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
}

bool TrackListView::Create(HWND parent, int id, HFONT font, int charWidth) {
    window = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                                 LVS_SHOWSELALWAYS,
                             0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!window) return false;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP;
    SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    AddColumn(window, COLUMN_NUMBER, TEXT_COLUMN_NUMBER, charWidth * 8);
    AddColumn(window, COLUMN_NAME, TEXT_COLUMN_NAME, charWidth * 36);
    AddColumn(window, COLUMN_FOLDER, TEXT_COLUMN_FOLDER, charWidth * 40);
    AddColumn(window, COLUMN_TITLE, TEXT_COLUMN_TITLE, charWidth * 24);
    AddColumn(window, COLUMN_ARTIST, TEXT_COLUMN_ARTIST, charWidth * 16);
    AddColumn(window, COLUMN_ALBUM, TEXT_COLUMN_ALBUM, charWidth * 16);
    AddColumn(window, COLUMN_LENGTH, TEXT_COLUMN_LENGTH, charWidth * 7);
    int order[COLUMN_COUNT] = {COLUMN_NUMBER, COLUMN_NAME, COLUMN_TITLE, COLUMN_ARTIST, COLUMN_ALBUM, COLUMN_LENGTH,
                               COLUMN_FOLDER};
    SendMessageW(window, LVM_SETCOLUMNORDERARRAY, COLUMN_COUNT, reinterpret_cast<LPARAM>(order));
    return true;
}

// The columns by number, from the number on, and the sort each one's header gives.
static int const COLUMN_SORTS[COLUMN_COUNT] = {0, IDC_SORTNAME, IDC_SORTFOLDER, IDC_SORTTITLE, IDC_SORTARTIST,
                                               IDC_SORTALBUM, IDC_SORTLENGTH};

int TrackListView::SortOfColumn(int column) {
    return column >= 0 && column < COLUMN_COUNT ? COLUMN_SORTS[column] : 0;
}

void TrackListView::ShowSortMark(int sortCommand, bool descending) {
    HWND header = window ? reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0)) : nullptr;
    if (!header) return;
    // Header items go by the columns' numbers, whatever order they are shown in.
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        HDITEMW item;
        memset(&item, 0, sizeof(item));
        item.mask = HDI_FORMAT;
        if (!SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item))) continue;
        int format = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (sortCommand && COLUMN_SORTS[column] == sortCommand) format |= descending ? HDF_SORTDOWN : HDF_SORTUP;
        if (format == item.fmt) continue;
        item.fmt = format;
        SendMessageW(header, HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item));
    }
}

static int TrackOf(const TrackTable* table, int row) {
    return table ? table->TrackOfRow(row) : -1;
}

static int RowOf(const TrackTable* table, int track) {
    return table ? table->RowOfTrack(track) : -1;
}

void TrackListView::ResetMarks(int rows) {
    if (rows != markRows || !marks) {
        FreeBlock(marks);
        marks = static_cast<unsigned char*>(AllocZeroed(rows > 0 ? rows : 1));
        markRows = marks ? rows : 0;
    } else {
        memset(marks, 0, rows > 0 ? rows : 1);
    }
    markCount = 0;
}

void TrackListView::Mark(int from, int to, bool selected) {
    if (!marks) return;
    if (from < 0) from = 0;
    if (to >= markRows) to = markRows - 1;
    for (int i = from; i <= to; ++i) {
        if (marks[i] != (selected ? 1 : 0)) markCount += selected ? 1 : -1;
        marks[i] = selected ? 1 : 0;
    }
}

void TrackListView::Destroy() {
    FreeBlock(marks);
    marks = nullptr;
    markRows = markCount = 0;
}

void TrackListView::Show(const TrackTable& tracks) {
    table = &tracks;
    // The list keeps the selected rows that are still there; so do the marks.
    int rows = tracks.RowCount();
    if (rows != markRows) {
        unsigned char* grown = static_cast<unsigned char*>(AllocZeroed(rows > 0 ? rows : 1));
        if (grown && marks) {
            int kept = rows < markRows ? rows : markRows;
            memcpy(grown, marks, kept);
            markCount = 0;
            for (int i = 0; i < kept; ++i) markCount += grown[i];
        } else {
            markCount = 0;
        }
        FreeBlock(marks);
        marks = grown;
        markRows = grown ? rows : 0;
    }
    SendMessageW(window, LVM_SETITEMCOUNT, tracks.RowCount(), LVSICF_NOSCROLL);
    InvalidateRect(window, nullptr, FALSE);
}

int TrackListView::Selected() const {
    return TrackOf(table, static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
}

int TrackListView::Focused() const {
    return TrackOf(table, static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
}

int TrackListView::Anchor() const {
    int focused = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused >= 0 && (SendMessageW(window, LVM_GETITEMSTATE, focused, LVIS_SELECTED) & LVIS_SELECTED))
        return TrackOf(table, focused);
    return Selected();
}

void TrackListView::FocusRow(int track) {
    int index = RowOf(table, track);
    if (index < 0) return;
    LVITEMW state;
    memset(&state, 0, sizeof(state));
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    SendMessageW(window, LVM_ENSUREVISIBLE, index, FALSE);
}

void TrackListView::Select(int track) {
    int index = RowOf(table, track);
    if (index < 0) return;
    // The one selected row: the others let go first.
    ClearSelection();
    LVITEMW state;
    memset(&state, 0, sizeof(state));
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    SendMessageW(window, LVM_ENSUREVISIBLE, index, FALSE);
}

int* TrackListView::SelectedAlloc(int* count) const {
    *count = 0;
    int total = static_cast<int>(SendMessageW(window, LVM_GETSELECTEDCOUNT, 0, 0));
    if (total <= 0) return nullptr;
    int* rows = static_cast<int*>(AllocZeroed(total * sizeof(int)));
    if (!rows) return nullptr;
    int n = 0;
    int listRows = static_cast<int>(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0));
    if (marks && markCount == total && markRows == listRows) {
        for (int i = 0; i < markRows && n < total; ++i) {
            if (!marks[i]) continue;
            int track = TrackOf(table, i);
            if (track >= 0) rows[n++] = track;
        }
        *count = n;
        return rows;
    }
    int at = -1;
    while (n < total) {
        at = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED));
        if (at < 0) break;
        int track = TrackOf(table, at);
        if (track >= 0) rows[n++] = track;
    }
    *count = n;
    return rows;
}

static void SetRowState(HWND list, int index, UINT state, UINT mask) {
    LVITEMW item;
    memset(&item, 0, sizeof(item));
    item.stateMask = mask;
    item.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void TrackListView::SelectAll() {
    SetRowState(window, -1, LVIS_SELECTED, LVIS_SELECTED);
}

// A selection of many rows is let go in one step: the list keeps selected rows
// as ranges, and deselecting them row by row (which is what LVM_SETITEMSTATE
// with -1 does in Wine's list view) takes time in their number squared. Emptying
// the virtual list and giving it its rows back drops them all at once; the
// first row shown is put back.
void TrackListView::ClearSelection() {
    int selected = static_cast<int>(SendMessageW(window, LVM_GETSELECTEDCOUNT, 0, 0));
    if (selected <= 0) return;
    if (selected <= 16) {
        for (int at = -1; selected-- > 0;) {
            at = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED));
            if (at < 0) break;
            SetRowState(window, at, 0, LVIS_SELECTED);
        }
        return;
    }
    int rows = static_cast<int>(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0));
    int top = static_cast<int>(SendMessageW(window, LVM_GETTOPINDEX, 0, 0));
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(window, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL);
    ResetMarks(rows);
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    if (top > 0 && SendMessageW(window, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)))
        SendMessageW(window, LVM_SCROLL, 0, top * (row.bottom - row.top));
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, FALSE);
}

// Only the rows whose state changes are touched: moving a block by one place
// changes two rows, not the whole block. Each row costs the list view a
// notice and a repaint of its own, so a change of more than SELECT_CHANGES
// rows drops the selection at once and keeps only the focus.
void TrackListView::SelectOnly(const int* ascending, int n, int focusTrack) {
    int* rows = static_cast<int*>(AllocZeroed((n > 0 ? n : 1) * sizeof(int)));
    int wanted = 0;
    for (int i = 0; rows && i < n; ++i) {
        int row = RowOf(table, ascending[i]);
        if (row >= 0) rows[wanted++] = row;
    }
    int had = static_cast<int>(SendMessageW(window, LVM_GETSELECTEDCOUNT, 0, 0));
    int* old = had > 0 && had <= SELECT_CHANGES ? static_cast<int*>(AllocZeroed(had * sizeof(int))) : nullptr;
    int oldCount = 0;
    for (int at = -1; old && oldCount < had;) {
        at = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED));
        if (at < 0) break;
        old[oldCount++] = at;
    }
    // The rows to change, from a merge of the two ascending lists.
    int changes = 0;
    if (had > SELECT_CHANGES || !rows) {
        changes = SELECT_CHANGES + 1;
    } else {
        for (int i = 0, j = 0; i < oldCount || j < wanted;) {
            if (j >= wanted || (i < oldCount && old[i] < rows[j])) ++i, ++changes;
            else if (i >= oldCount || rows[j] < old[i]) ++j, ++changes;
            else ++i, ++j;
        }
    }
    if (changes > SELECT_CHANGES) {
        ClearSelection();
        if (wanted <= SELECT_CHANGES)
            for (int j = 0; j < wanted; ++j) SetRowState(window, rows[j], LVIS_SELECTED, LVIS_SELECTED);
    } else {
        for (int i = 0, j = 0; i < oldCount || j < wanted;) {
            if (j >= wanted || (i < oldCount && old[i] < rows[j])) SetRowState(window, old[i++], 0, LVIS_SELECTED);
            else if (i >= oldCount || rows[j] < old[i]) SetRowState(window, rows[j++], LVIS_SELECTED, LVIS_SELECTED);
            else ++i, ++j;
        }
    }
    FreeBlock(old);
    FreeBlock(rows);
    int focus = RowOf(table, focusTrack);
    if (focus >= 0) {
        SetRowState(window, focus, LVIS_FOCUSED, LVIS_FOCUSED);
        SendMessageW(window, LVM_SETSELECTIONMARK, 0, focus);
        SendMessageW(window, LVM_ENSUREVISIBLE, focus, FALSE);
    }
}

// Every column but the folder, which takes what the others leave, in step with the DPI.
void TrackListView::ScaleColumns(int fromDpi, int toDpi) {
    if (fromDpi <= 0) return;
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        if (column == COLUMN_FOLDER) continue;
        int width = static_cast<int>(SendMessageW(window, LVM_GETCOLUMNWIDTH, column, 0));
        SendMessageW(window, LVM_SETCOLUMNWIDTH, column, MulDiv(width, toDpi, fromDpi));
    }
    FitLastColumn();
}

// The folder, shown last, takes the room the other columns leave (the list's own fill
// works on the column last by number, which the tag columns are). Computed here also
// because Wine measures every row's text for LVSCW_AUTOSIZE_USEHEADER, which asks for
// every path of a long list at each resize.
void TrackListView::FitLastColumn() {
    RECT client;
    GetClientRect(window, &client);
    int others = 0;
    for (int column = 0; column < COLUMN_COUNT; ++column)
        if (column != COLUMN_FOLDER)
            others += static_cast<int>(SendMessageW(window, LVM_GETCOLUMNWIDTH, column, 0));
    int header = static_cast<int>(SendMessageW(window, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(TEXT_COLUMN_FOLDER)));
    int room = client.right - others;
    SendMessageW(window, LVM_SETCOLUMNWIDTH, COLUMN_FOLDER, room > header * 3 ? room : header * 3);
}

// Writes the text of one cell into the buffer the list view lends us.
static void CellText(const TrackTable& tracks, TrackInfoCache* tags, int row, int column, wchar_t* out,
                     int capacity) {
    if (!out || capacity <= 0) return;
    out[0] = 0;
    int index = tracks.TrackOfRow(row);
    if (index < 0) return;
    const wchar_t* path = tracks.Path(index);
    switch (column) {
    case COLUMN_NUMBER: {
        wchar_t number[24];
        wsprintfW(number, index == tracks.current ? TEXT_CURRENT_NUMBER : L"%d", index + 1);
        lstrcpynW(out, number, capacity);
        break;
    }
    case COLUMN_NAME:
        lstrcpynW(out, FileNameOf(path), capacity);
        break;
    case COLUMN_FOLDER: {
        int length = FolderLengthOf(path);
        lstrcpynW(out, path, length + 1 < capacity ? length + 1 : capacity);
        break;
    }
    case COLUMN_TITLE:
    case COLUMN_ARTIST:
    case COLUMN_ALBUM:
    case COLUMN_LENGTH:
        if (tags) tags->Cell(index, static_cast<TagColumn>(column - COLUMN_TITLE), FileNameOf(path), out, capacity);
        else if (column == COLUMN_TITLE) lstrcpynW(out, FileNameOf(path), capacity);
        break;
    }
}

// Type-ahead in a virtual list: the list asks its owner for the next row whose
// file name starts with the typed text, from the row it names on, wrapping round.
static int FindByName(const TrackTable& tracks, const NMLVFINDITEMW* find) {
    int rows = tracks.RowCount();
    if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz || rows == 0) return -1;
    int length = lstrlenW(find->lvfi.psz);
    if (length == 0) return -1;
    int start = find->iStart >= 0 && find->iStart < rows ? find->iStart : 0;
    for (int step = 0; step < rows; ++step) {
        int index = (start + step) % rows;
        const wchar_t* name = FileNameOf(tracks.Path(tracks.TrackOfRow(index)));
        if (lstrlenW(name) >= length &&
            CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE, name, length,
                           find->lvfi.psz, length) == CSTR_EQUAL)
            return index;
    }
    return -1;
}

LRESULT TrackListView::OnNotify(NMHDR* header, const TrackTable& tracks, HFONT boldFont, int* activated) {
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
        // A row asked for is on screen: the rows there are read first.
        if (tags && item.iSubItem >= COLUMN_TITLE)
            tags->SetVisible(tracks.TrackOfRow(static_cast<int>(SendMessageW(window, LVM_GETTOPINDEX, 0, 0))),
                             static_cast<int>(SendMessageW(window, LVM_GETCOUNTPERPAGE, 0, 0)) + 1);
        if (item.mask & LVIF_TEXT)
            CellText(tracks, tags, item.iItem, item.iSubItem, item.pszText, item.cchTextMax);
        return 0;
    }
    case LVN_ODCACHEHINT: {
        // The rows the list is about to draw.
        NMLVCACHEHINT* hint = reinterpret_cast<NMLVCACHEHINT*>(header);
        if (tags && hint->iTo >= hint->iFrom)
            tags->SetVisible(tracks.TrackOfRow(hint->iFrom), hint->iTo - hint->iFrom + 1);
        return 0;
    }
    case LVN_ODFINDITEMW: return FindByName(tracks, reinterpret_cast<NMLVFINDITEMW*>(header));
    case LVN_ITEMCHANGED: {
        const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) {
            bool selected = (change->uNewState & LVIS_SELECTED) != 0;
            if (change->iItem == -1) Mark(0, markRows - 1, selected);
            else Mark(change->iItem, change->iItem, selected);
        }
        return 0;
    }
    case LVN_ODSTATECHANGED: {
        const NMLVODSTATECHANGE* change = reinterpret_cast<const NMLVODSTATECHANGE*>(header);
        if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)
            Mark(change->iFrom, change->iTo, (change->uNewState & LVIS_SELECTED) != 0);
        return 0;
    }
    case LVN_ITEMACTIVATE: {
        int index = tracks.TrackOfRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        if (index >= 0) *activated = index;
        return 0;
    }
    case NM_CUSTOMDRAW: {
        NMLVCUSTOMDRAW* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && boldFont &&
            tracks.current >= 0 && tracks.TrackOfRow(static_cast<int>(draw->nmcd.dwItemSpec)) == tracks.current) {
            SelectObject(draw->nmcd.hdc, boldFont);
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    }
    }
    return 0;
}
