// Placeholder until this part is written.
#include "extension/HostRequests.h"
LRESULT OnGetTrack(TrackInfoRequest*) { return 0; }
LRESULT OnInsertFile(int, const wchar_t*) { return 0; }
LRESULT OnInsertFolder(int, const wchar_t*) { return 0; }
LRESULT OnSavePlaylist() { return 0; }
