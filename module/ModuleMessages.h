// The numbers the player and this module exchange: the calls into DllWndProc,
// the requests sent to the host window and the player's menu commands.
#pragma once
#include <windows.h>

// Calls the player makes into DllWndProc.
UINT const PLUGIN_ATTACH = 0x8100;        // return nonzero to stay loaded
UINT const PLUGIN_DETACH = 0x8101;        // free everything; the library is unloaded next
UINT const PLUGIN_SHOW = 0x8102;          // the user asked for the window
UINT const PLUGIN_TRACKSTARTED = 0x8103;  // wParam: index of the track that started
UINT const PLUGIN_TRACKSCHANGED = 0x8104; // after an edit request; wParam: the new track count

// Requests sent to the host window; the answer is the result of SendMessageW.
UINT const HOST_GETAUDIOMODULE = 0x8202;
UINT const HOST_GETCURRENT = 0x8203;      // wParam must be 1; -1 for no current track
UINT const HOST_GETTRACK = 0x8204;        // lParam: TrackInfoRequest*
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_INSERTFILE = 0x8206;      // wParam position, lParam path; 1 when added
UINT const HOST_INSERTFOLDER = 0x8207;    // wParam position, lParam folder; tracks added
UINT const HOST_SAVEPLAYLIST = 0x8208;    // 1 when the playlist file was written
UINT const HOST_ISMODIFIED = 0x8209;
UINT const HOST_GETUNLOADEDCOUNT = 0x820A;  // lines of the playlist file the player kept without loading
// wParam: capacity of the buffer in units, terminator included; lParam: the
// buffer. Answer: the accepted extensions joined by ";" (".mp3;.ogg") written
// there, and their length plus 1; 0, nothing written, when the buffer is too
// small or the request does not come from the player's own thread.
UINT const HOST_GETALLOWEXT = 0x820B;
// Edits, answered only when sent from the player's thread (where this module's
// window runs); each answers the number of tracks it acted on, 0 when refused.
// wParam count, lParam that many old indices, each at most once, in their new
// order; tracks left out are removed (count 0 and lParam 0 empty the list).
// Answer: the number of tracks the list held.
UINT const HOST_SETORDER = 0x8210;
UINT const HOST_RESTORETRACKS = 0x8211;   // wParam count, lParam TrackRestoreRequest*
UINT const HOST_GETPATHS = 0x8212;        // wParam first index, lParam TrackPathsRequest*; paths written
UINT const HOST_DROPUNLOADED = 0x8213;    // wParam 1, lParam 0; the saved lines not loaded are forgotten
// wParam the tracks the newest removing edit took out, lParam the count with
// them back: those very tracks back; 0, 0 lets go of every one the player kept.
UINT const HOST_RESTOREREMOVED = 0x8214;
// The current track's place in milliseconds; 0 without a track or when the library cannot tell.
UINT const HOST_GETPOSITION = 0x8220;
UINT const HOST_GETLENGTH = 0x8221;
UINT const HOST_SETPOSITION = 0x8222;     // wParam the place; 1 when sought

// The player's own menu commands, posted to the host window as WM_COMMAND.
UINT const IDM_PREV = 257;
UINT const IDM_PLAY = 258;
UINT const IDM_PAUSE = 259;
UINT const IDM_STOP = 260;
UINT const IDM_NEXT = 261;
UINT const IDM_TRACKBASE = 512;           // 512 + index plays that track

// The record of HOST_GETTRACK: 16 bytes with 32-bit pointers. A null text asks
// for the length only, answered in textLength as the path's length plus 1.
struct TrackInfoRequest {
    int index;
    wchar_t* text;
    int textLength;
    DWORD isCurrent;
};
static_assert(sizeof(void*) != 4 || sizeof(TrackInfoRequest) == 16, "the host reads 16 bytes");

// The record of HOST_GETPATHS: 8 bytes with 32-bit pointers. The host writes
// whole paths from the first index on, one after another with terminators.
struct TrackPathsRequest {
    wchar_t* text;
    int textUnits;  // all of text must be writable
};

// The record of HOST_RESTORETRACKS: 12 bytes with 32-bit pointers.
struct TrackRestoreRequest {
    const int* positions;  // strictly ascending, in the list as it will be
    const wchar_t* paths;  // count zero-terminated paths one after another
    int pathUnits;         // every unit of paths, terminators included
};
