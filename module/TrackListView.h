// The list of tracks: a virtual report-view list that draws its rows from the
// TrackTable (number, file name, folder), with the current track in bold and marked.
#pragma once
#include <windows.h>
#include <commctrl.h>

class TrackTable;
class TrackInfoCache;

// Rows and tracks differ while a filter is set: every index this class takes
// or gives is a track's, turned into the row that shows it and back.
class TrackListView {
public:
    HWND window;
    const TrackTable* table;  // what Show last showed
    // The selected rows as the list's notices tell them, one byte per row, so
    // a large selection is read without asking the list row by row (which
    // costs Wine's list view some 0.1 ms a row). Used only while its count
    // agrees with the list's own.
    unsigned char* marks;
    int markRows;
    int markCount;
    TrackInfoCache* tags;  // the tag columns' texts; null leaves them to the file name

    bool Create(HWND parent, int id, HFONT font, int charWidth);
    void Show(const TrackTable& tracks);  // item count and repaint after a reload
    int Selected() const;                 // -1 when nothing is selected
    int Focused() const;                  // -1 when no row has the focus
    // The selected track that counts for one-track actions (where new tracks
    // go, what Enter plays): the focused row when it is selected, else the
    // first selected; -1 when none is.
    int Anchor() const;
    void Select(int index);               // selects only it, focuses it and scrolls it into view
    // Gives the row the focus and scrolls it into view, leaving the selection,
    // which says where new tracks go, to the user.
    void FocusRow(int index);
    void FitLastColumn();
    // The widths the user gave the columns, taken to another DPI; the last one fits the rest.
    void ScaleColumns(int fromDpi, int toDpi);
    // The selected rows in ascending order, a heap block the caller frees, and
    // their number in *count; null when none is selected or memory ran out.
    int* SelectedAlloc(int* count) const;
    void SelectAll();
    // The sort command a click on the column's header gives (0 for none), and
    // the header's arrow on the column of a sort command (0: on none).
    static int SortOfColumn(int column);
    void ShowSortMark(int sortCommand, bool descending);
    // Selects exactly the n tracks at ascending indices and focuses focus (-1:
    // none). The list view pays for each row it selects or lets go, so when
    // more than SELECT_CHANGES rows would change, the selection is dropped and
    // only the focus set (and the rows selected when they are that few).
    void SelectOnly(const int* ascending, int n, int focus);
    void ClearSelection();  // at once, however many rows are selected
    void Destroy();         // frees the marks
private:
    void ResetMarks(int rows);
    void Mark(int from, int to, bool selected);
public:
    enum { SELECT_CHANGES = 2000 };
    // Answers the list's notifications; sets *activated to a track the user chose to play.
    LRESULT OnNotify(NMHDR* header, const TrackTable& tracks, HFONT boldFont, int* activated);
};
