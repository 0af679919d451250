// The module's copy of the playlist as the host reports it: the paths in order
// and the current index. The list view draws from it; it is rebuilt on each refresh.
#pragma once
#include <windows.h>

class HostLink;

class TrackTable {
public:
    wchar_t** paths;  // owned heap strings; an entry is null when the host gave no text
    int count;
    int current;      // -1 when no track is current

    bool Reload(const HostLink& host);  // false when memory ran out; the table is then empty
    void Clear();
    const wchar_t* Path(int index) const;  // "" for a missing entry or a bad index

    // The same edits the host made, on this copy, so a long list need not be
    // read again. TakeOut hands the paths at ascending indices to out; PutIn
    // takes paths over to ascending positions of the list as it will be;
    // Permute puts the paths in a new order of old indices (all of them).
    // False, the table unchanged, when memory ran out.
    bool TakeOut(const int* ascending, int n, wchar_t** out);
    bool PutIn(const int* positions, int n, wchar_t** in);
    bool Permute(const int* order);

    // The rows the list shows: every track, or with a filter only those whose
    // name or folder contains its text (case-insensitive), in list order.
    int* rows;       // the track of each row; null while no filter is set
    int rowCount;
    wchar_t* filter; // owned; null for none
    void SetFilter(const wchar_t* text);  // null or "" shows every track
    void ApplyFilter();                   // after the tracks changed
    bool Filtered() const { return filter != nullptr; }
    int RowCount() const { return filter ? rowCount : count; }
    int TrackOfRow(int row) const;        // -1 for a bad row
    int RowOfTrack(int track) const;      // -1 when the track is not shown
};
