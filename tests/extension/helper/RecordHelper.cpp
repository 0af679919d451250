// A helper library such as a module may load beside itself, with a request
// record and a text buffer in its own writable data, for the host's tests.
#include "extension/HostRequests.h"

extern "C" {
__declspec(dllexport) TrackInfoRequest helperRecord = {0, 0, 0, 0x5555};
__declspec(dllexport) wchar_t helperText[64] = {L'#'};
}
