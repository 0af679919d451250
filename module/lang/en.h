// The playlist window's English texts (Language=en in profile.ini), with the
// names of ja.h: menus with a mnemonic letter marked by "&", "..." for items
// that open a dialog. Texts.h turns them into TEXT_name.

KIV_TEXT(TITLE, L"Kiv - Playlist")
KIV_TEXT(TITLE_MODIFIED, L"*Kiv - Playlist")

KIV_TEXT(MENU_FILE, L"&File")
KIV_TEXT(MENU_ADDFILES, L"&Add Files...\tCtrl+O")
KIV_TEXT(MENU_ADDFOLDER, L"Add Fol&der...")
KIV_TEXT(MENU_SAVE, L"&Save\tCtrl+S")
KIV_TEXT(MENU_CLOSE, L"&Close\tEsc")

// The transport items carry the same texts as in the player's menu.
KIV_TEXT(MENU_PLAYBACK, L"&Playback")
KIV_TEXT(MENU_PREV, L"Pre&vious")
KIV_TEXT(MENU_PLAY, L"&Play")
KIV_TEXT(MENU_PAUSE, L"Pa&use")
KIV_TEXT(MENU_STOP, L"&Stop")
KIV_TEXT(MENU_NEXT, L"&Next")
KIV_TEXT(MENU_PLAYSELECTED, L"Play S&elected\tEnter")

// Buttons: the file buttons keep their mnemonics; the transport buttons have
// none, since Alt+F and Alt+P open the menus where those letters belong.
KIV_TEXT(BUTTON_ADDFILES, L"&Add Files...")
KIV_TEXT(BUTTON_ADDFOLDER, L"Add Fol&der...")
KIV_TEXT(BUTTON_SAVE, L"&Save")
KIV_TEXT(BUTTON_PREV, L"Previous")
KIV_TEXT(BUTTON_PLAY, L"Play")
KIV_TEXT(BUTTON_PAUSE, L"Pause")
KIV_TEXT(BUTTON_STOP, L"Stop")
KIV_TEXT(BUTTON_NEXT, L"Next")

KIV_TEXT(COLUMN_NUMBER, L"No.")
KIV_TEXT(COLUMN_NAME, L"File Name")
KIV_TEXT(COLUMN_FOLDER, L"Folder")
KIV_TEXT(COLUMN_TITLE, L"Title")
KIV_TEXT(COLUMN_ARTIST, L"Artist")
KIV_TEXT(COLUMN_ALBUM, L"Album")
KIV_TEXT(COLUMN_LENGTH, L"Length")
KIV_TEXT(CURRENT_NUMBER, L"\x25B6 %d")  // the current track: a play mark before its number

KIV_TEXT(STATUS_COUNT, L"%d tracks")
KIV_TEXT(STATUS_TOTAL, L"  Total %u:%02u:%02u")         // after the count
KIV_TEXT(STATUS_TAGSREADING, L"  Reading tags %d/%d")  // after the count
KIV_TEXT(STATUS_MODIFIED, L"Unsaved changes")
KIV_TEXT(STATUS_SAVED, L"Saved")
KIV_TEXT(STATUS_SAVEFAILED, L"Could not save")
KIV_TEXT(STATUS_ADDED, L"Added %d tracks")
KIV_TEXT(STATUS_NOTADDED, L"No tracks could be added")
KIV_TEXT(STATUS_UNLOADED, L"Lines not loaded: %d")

KIV_TEXT(ADDFILES_TITLE, L"Add Files")
KIV_TEXT(ADDFOLDER_TITLE, L"Add Folder")
// The filter built from the player's extensions: FILE_FILTER_AUDIO, the
// patterns and ")", the patterns, then the entry for all files.
KIV_TEXT(FILE_FILTER_AUDIO, L"Audio files (")
KIV_TEXT(FILE_FILTER_ALL, L"All files (*.*)")
KIV_TEXT(FILE_FILTER_ALL_PATTERN, L"*.*")
// For a player that does not tell its extensions.
KIV_TEXT(FILE_FILTER,
    L"Audio files (*.mp3;*.ogg;*.wav;*.wma)\0*.mp3;*.ogg;*.wav;*.wma\0"
    L"All files (*.*)\0*.*\0")

KIV_TEXT(MENU_EDIT, L"&Edit")
KIV_TEXT(MENU_UNDO, L"&Undo\tCtrl+Z")
KIV_TEXT(MENU_REDO, L"&Redo\tCtrl+Y")
KIV_TEXT(MENU_REMOVE, L"&Delete\tDel")
KIV_TEXT(MENU_REMOVEMISSING, L"Remove &Missing Files")
KIV_TEXT(MENU_REMOVEDUPLICATES, L"Remove Du&plicates")
KIV_TEXT(MENU_CLEAR, L"&Clear...")
KIV_TEXT(MENU_MOVEUP, L"Mo&ve Up\tAlt+Up")
KIV_TEXT(MENU_MOVEDOWN, L"Move Do&wn\tAlt+Down")
KIV_TEXT(MENU_SORT, L"S&ort")
KIV_TEXT(MENU_SORTNAME, L"By File &Name")
KIV_TEXT(MENU_SORTFOLDER, L"By &Folder and File Name")
KIV_TEXT(MENU_SORTPATH, L"By Full &Path")
KIV_TEXT(MENU_SORTTITLE, L"By &Title")
KIV_TEXT(MENU_SORTARTIST, L"By &Artist")
KIV_TEXT(MENU_SORTALBUM, L"By Al&bum")
KIV_TEXT(MENU_SORTLENGTH, L"By &Length")
KIV_TEXT(MENU_REVERSE, L"&Reverse")
KIV_TEXT(MENU_SHUFFLE, L"&Shuffle")
KIV_TEXT(MENU_FIND, L"F&ilter\tCtrl+F")
KIV_TEXT(FILTER_CUE, L"Filter by file name or folder (Esc clears)")
KIV_TEXT(STATUS_FILTERED, L"%d / %d tracks")
KIV_TEXT(MENU_SELECTALL, L"Select &All\tCtrl+A")

KIV_TEXT(STATUS_REMOVED, L"Removed %d tracks")
KIV_TEXT(STATUS_NOMISSING, L"No missing files")
KIV_TEXT(STATUS_NODUPLICATES, L"No duplicates")
KIV_TEXT(STATUS_CHECKING, L"Checking files... %d / %d (Esc cancels)")
KIV_TEXT(STATUS_CHECKCANCELLED, L"Check cancelled")
KIV_TEXT(STATUS_CHECKSTALE, L"The playlist changed during the check")
KIV_TEXT(STATUS_SORTED, L"Sorted")
KIV_TEXT(STATUS_SORTWAITING, L"Sorting once the tags are read")
KIV_TEXT(STATUS_MOVED, L"Moved")
KIV_TEXT(STATUS_UNDONE, L"Undone")
KIV_TEXT(STATUS_REDONE, L"Redone")
KIV_TEXT(STATUS_NOTHINGTOUNDO, L"Nothing to undo")
KIV_TEXT(STATUS_NOTHINGTOREDO, L"Nothing to redo")
KIV_TEXT(STATUS_EDITREFUSED, L"The playlist could not be changed")
KIV_TEXT(STATUS_CLEARED, L"Playlist cleared")
KIV_TEXT(CLEAR_TITLE, L"Clear - Kiv")
KIV_TEXT(CLEAR_CONFIRM, L"Remove all tracks from the playlist?")
