// Window messages, timer ids and command ids that several parts of the player share.
#pragma once
#include <windows.h>

UINT const WM_TRAYNOTIFY = 0x8001;   // mouse action on the tray icon; lParam the mouse message
UINT const WM_TRACKEND = 0x8002;     // posted by EndSyncProc; wParam the sync handle
UINT const WM_TRACKHEARD = 0x8003;   // posted by StartSyncProc; wParam the sync handle

UINT_PTR const IDT_BALLOON = 0x8001; // ends a balloon notice
UINT const BALLOON_TIME_MS = 10000;
UINT_PTR const IDT_TRACKHEARD = 0x8002; // a start sync that has not come counts as heard
UINT const TRACKHEARD_LATEST_MS = 1000;

UINT const IDM_SHOWWINDOW = 256;
UINT const IDM_PREV = 257;
UINT const IDM_PLAY = 258;
UINT const IDM_PAUSE = 259;
UINT const IDM_STOP = 260;
UINT const IDM_NEXT = 261;
UINT const IDM_EXIT = 262;
UINT const IDM_TRACKBASE = 512;      // 512 + n plays the track at index n

// Messages passed to the extension module's DllWndProc.
UINT const PLUGIN_ATTACH = 0x8100;
UINT const PLUGIN_DETACH = 0x8101;
UINT const PLUGIN_SHOW = 0x8102;
UINT const PLUGIN_TRACKSTARTED = 0x8103;
UINT const PLUGIN_TRACKSCHANGED = 0x8104;  // after an edit request; wParam the new track count

// Requests the extension module sends to the main window.
UINT const HOST_FIRST = 0x8200;
UINT const HOST_GETAUDIOMODULE = 0x8202;
UINT const HOST_GETCURRENT = 0x8203;
UINT const HOST_GETTRACK = 0x8204;
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_INSERTFILE = 0x8206;
UINT const HOST_INSERTFOLDER = 0x8207;
UINT const HOST_SAVEPLAYLIST = 0x8208;
UINT const HOST_ISMODIFIED = 0x8209;
UINT const HOST_GETUNLOADEDCOUNT = 0x820A;  // lines of the playlist file kept without being loaded
UINT const HOST_GETALLOWEXT = 0x820B;       // wParam capacity in units, lParam buffer; see OnGetAllowExt
// Edits of the list, taken only from the player's own thread.
UINT const HOST_SETORDER = 0x8210;       // wParam count, lParam the new order; tracks left out go
UINT const HOST_RESTORETRACKS = 0x8211;  // wParam count, lParam TrackRestoreRequest*
UINT const HOST_GETPATHS = 0x8212;       // wParam first index, lParam TrackPathsRequest*
UINT const HOST_DROPUNLOADED = 0x8213;   // wParam must be 1: forget the lines kept unloaded
UINT const HOST_RESTOREREMOVED = 0x8214;  // wParam count, lParam the track count with them back; 0, 0 forgets
// Where the current track is, in milliseconds; 0 without a track or with a library that cannot
// tell. The seek answers 1 when the track now plays (or, paused, will play) from there.
UINT const HOST_GETPOSITION = 0x8220;  // the place being heard
UINT const HOST_GETLENGTH = 0x8221;
UINT const HOST_SETPOSITION = 0x8222;  // wParam the place
