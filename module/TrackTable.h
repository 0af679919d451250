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
};
