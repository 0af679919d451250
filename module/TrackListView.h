// The list of tracks: a virtual report-view list that draws its rows from the
// TrackTable (number, file name, folder), with the current track in bold and marked.
#pragma once
#include <windows.h>
#include <commctrl.h>

class TrackTable;

class TrackListView {
public:
    HWND window;

    bool Create(HWND parent, int id, HFONT font, int charWidth);
    void Show(const TrackTable& tracks);  // item count and repaint after a reload
    int Selected() const;                 // -1 when nothing is selected
    int Focused() const;                  // -1 when no row has the focus
    void Select(int index);               // selects, focuses and scrolls it into view
    // Gives the row the focus and scrolls it into view, leaving the selection,
    // which says where new tracks go, to the user.
    void FocusRow(int index);
    void FitLastColumn();
    // Answers the list's notifications; sets *activated to a track the user chose to play.
    LRESULT OnNotify(NMHDR* header, const TrackTable& tracks, HFONT boldFont, int* activated);
};
