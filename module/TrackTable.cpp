// Rebuilds the module's copy of the playlist from the host's answers.
#include "module/TrackTable.h"
#include "module/HostLink.h"
#include "module/ModuleHeap.h"

bool TrackTable::Reload(const HostLink& host) {
    Clear();
    int total = host.Count();
    if (total == 0) return true;
    wchar_t** table = static_cast<wchar_t**>(AllocZeroed(total * sizeof(wchar_t*)));
    if (!table) return false;
    for (int i = 0; i < total; ++i) table[i] = host.TrackPathAlloc(i);
    paths = table;
    count = total;
    int now = host.Current();
    current = now < count ? now : -1;
    return true;
}

void TrackTable::Clear() {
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
