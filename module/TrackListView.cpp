// The virtual list view of the tracks. Being virtual (LVS_OWNERDATA), it keeps
// no copy of the texts: each cell is formatted from the TrackTable when drawn.
#include "module/TrackListView.h"
#include "module/ModuleHeap.h"
#include "module/Texts.h"
#include "module/TrackTable.h"

enum { COLUMN_NUMBER, COLUMN_NAME, COLUMN_FOLDER };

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
                                 LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                             0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!window) return false;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP;
    SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    AddColumn(window, COLUMN_NUMBER, TEXT_COLUMN_NUMBER, charWidth * 8);
    AddColumn(window, COLUMN_NAME, TEXT_COLUMN_NAME, charWidth * 36);
    AddColumn(window, COLUMN_FOLDER, TEXT_COLUMN_FOLDER, charWidth * 40);
    return true;
}

void TrackListView::Show(const TrackTable& tracks) {
    SendMessageW(window, LVM_SETITEMCOUNT, tracks.count, LVSICF_NOSCROLL);
    InvalidateRect(window, nullptr, FALSE);
}

int TrackListView::Selected() const {
    return static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int TrackListView::Focused() const {
    return static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void TrackListView::FocusRow(int index) {
    LVITEMW state;
    memset(&state, 0, sizeof(state));
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    SendMessageW(window, LVM_ENSUREVISIBLE, index, FALSE);
}

void TrackListView::Select(int index) {
    LVITEMW state;
    memset(&state, 0, sizeof(state));
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    SendMessageW(window, LVM_ENSUREVISIBLE, index, FALSE);
}

void TrackListView::FitLastColumn() {
    SendMessageW(window, LVM_SETCOLUMNWIDTH, COLUMN_FOLDER, LVSCW_AUTOSIZE_USEHEADER);
}

// Writes the text of one cell into the buffer the list view lends us.
static void CellText(const TrackTable& tracks, int index, int column, wchar_t* out, int capacity) {
    if (!out || capacity <= 0) return;
    out[0] = 0;
    if (index < 0 || index >= tracks.count) return;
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
    }
}

// Type-ahead in a virtual list: the list asks its owner for the next row whose
// file name starts with the typed text, from the row it names on, wrapping round.
static int FindByName(const TrackTable& tracks, const NMLVFINDITEMW* find) {
    if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz || tracks.count == 0) return -1;
    int length = lstrlenW(find->lvfi.psz);
    if (length == 0) return -1;
    int start = find->iStart >= 0 && find->iStart < tracks.count ? find->iStart : 0;
    for (int step = 0; step < tracks.count; ++step) {
        int index = (start + step) % tracks.count;
        const wchar_t* name = FileNameOf(tracks.Path(index));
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
        if (item.mask & LVIF_TEXT) CellText(tracks, item.iItem, item.iSubItem, item.pszText, item.cchTextMax);
        return 0;
    }
    case LVN_ODFINDITEMW: return FindByName(tracks, reinterpret_cast<NMLVFINDITEMW*>(header));
    case LVN_ITEMACTIVATE: {
        int index = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
        if (index >= 0 && index < tracks.count) *activated = index;
        return 0;
    }
    case NM_CUSTOMDRAW: {
        NMLVCUSTOMDRAW* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && boldFont &&
            static_cast<int>(draw->nmcd.dwItemSpec) == tracks.current) {
            SelectObject(draw->nmcd.hdc, boldFont);
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    }
    }
    return 0;
}
