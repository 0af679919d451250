// Control and command ids of the playlist window, and its own messages.
#pragma once
#include <windows.h>

int const IDC_LIST = 100;
int const IDC_STATUS = 101;
int const IDC_ADDFILES = 1001;
int const IDC_ADDFOLDER = 1002;
int const IDC_SAVE = 1003;
int const IDC_CLOSE = 1004;
int const IDC_PLAYSELECTED = 1005;
int const IDC_REMOVE = 1010;
int const IDC_REMOVEMISSING = 1011;
int const IDC_REMOVEDUPLICATES = 1012;
int const IDC_CLEAR = 1013;
int const IDC_MOVEUP = 1014;
int const IDC_MOVEDOWN = 1015;
int const IDC_SORTNAME = 1016;
int const IDC_SORTFOLDER = 1017;
int const IDC_SORTPATH = 1018;
int const IDC_REVERSE = 1019;
int const IDC_SHUFFLE = 1020;
int const IDC_UNDO = 1021;
int const IDC_REDO = 1022;
int const IDC_SELECTALL = 1023;
int const IDC_FIND = 1024;
// Sorting by the tags, in the order of their columns.
int const IDC_SORTTITLE = 1025;
int const IDC_SORTARTIST = 1026;
int const IDC_SORTALBUM = 1027;
int const IDC_SORTLENGTH = 1028;
int const IDC_FILTER = 102;
int const IDC_POSITION = 103;

// Commands that open a modal dialog arrive here with this message, posted, so
// the dialog never runs inside the keyboard hook or a notification.
UINT const WM_RUNDIALOG = WM_APP + 1;

// The "edit" menu, for the menu bar and the list's right-click menu; the
// caller owns it (null when it could not be made).
HMENU BuildEditMenu();
