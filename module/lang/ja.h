// The playlist window's Japanese texts, the default, written like the player's
// own menus: a mnemonic letter in "(&X)" after the text, "..." for items that
// open a dialog. One KIV_TEXT(name, text) a text; en.h has the same names (the
// build refuses a name missing there). Texts.h turns them into TEXT_name.
KIV_TEXT(TITLE, L"Kiv - プレイリスト")
KIV_TEXT(TITLE_MODIFIED, L"*Kiv - プレイリスト")

KIV_TEXT(MENU_FILE, L"ファイル(&F)")
KIV_TEXT(MENU_ADDFILES, L"ファイルを追加(&A)...\tCtrl+O")
KIV_TEXT(MENU_ADDFOLDER, L"フォルダを追加(&D)...")
KIV_TEXT(MENU_SAVE, L"保存(&S)\tCtrl+S")
KIV_TEXT(MENU_CLOSE, L"閉じる(&C)\tEsc")

// The transport items carry the same texts as in the player's menu.
KIV_TEXT(MENU_PLAYBACK, L"再生(&P)")
KIV_TEXT(MENU_PREV, L"前の曲(&F)")
KIV_TEXT(MENU_PLAY, L"再生(&P)")
KIV_TEXT(MENU_PAUSE, L"一時停止(&Q)")
KIV_TEXT(MENU_STOP, L"停止(&S)")
KIV_TEXT(MENU_NEXT, L"次の曲(&N)")
KIV_TEXT(MENU_PLAYSELECTED, L"選択した曲を再生(&E)\tEnter")

// Buttons: the file buttons keep their mnemonics; the transport buttons have
// none, since Alt+F and Alt+P open the menus where those letters belong.
KIV_TEXT(BUTTON_ADDFILES, L"ファイルを追加(&A)...")
KIV_TEXT(BUTTON_ADDFOLDER, L"フォルダを追加(&D)...")
KIV_TEXT(BUTTON_SAVE, L"保存(&S)")
KIV_TEXT(BUTTON_PREV, L"前の曲")
KIV_TEXT(BUTTON_PLAY, L"再生")
KIV_TEXT(BUTTON_PAUSE, L"一時停止")
KIV_TEXT(BUTTON_STOP, L"停止")
KIV_TEXT(BUTTON_NEXT, L"次の曲")

KIV_TEXT(COLUMN_NUMBER, L"番号")
KIV_TEXT(COLUMN_NAME, L"ファイル名")
KIV_TEXT(COLUMN_FOLDER, L"フォルダ")
KIV_TEXT(COLUMN_TITLE, L"タイトル")
KIV_TEXT(COLUMN_ARTIST, L"アーティスト")
KIV_TEXT(COLUMN_ALBUM, L"アルバム")
KIV_TEXT(COLUMN_LENGTH, L"長さ")
KIV_TEXT(CURRENT_NUMBER, L"\x25B6 %d")  // the current track: a play mark before its number

KIV_TEXT(STATUS_COUNT, L"%d 曲")
KIV_TEXT(STATUS_TOTAL, L"  合計 %u:%02u:%02u")  // after the count
KIV_TEXT(STATUS_TAGSREADING, L"  タグ読み込み中 %d/%d")  // after the count
KIV_TEXT(STATUS_MODIFIED, L"未保存の変更があります")
KIV_TEXT(STATUS_SAVED, L"保存しました")
KIV_TEXT(STATUS_SAVEFAILED, L"保存に失敗しました")
KIV_TEXT(STATUS_ADDED, L"%d 曲を追加しました")
KIV_TEXT(STATUS_NOTADDED, L"追加できる曲はありませんでした")
KIV_TEXT(STATUS_UNLOADED, L"読み込めなかった行: %d")

KIV_TEXT(ADDFILES_TITLE, L"ファイルを追加")
KIV_TEXT(ADDFOLDER_TITLE, L"フォルダを追加")
// The filter built from the player's extensions: FILE_FILTER_AUDIO, the
// patterns and ")", the patterns, then the entry for all files.
KIV_TEXT(FILE_FILTER_AUDIO, L"音声ファイル (")
KIV_TEXT(FILE_FILTER_ALL, L"すべてのファイル (*.*)")
KIV_TEXT(FILE_FILTER_ALL_PATTERN, L"*.*")
// For a player that does not tell its extensions.
KIV_TEXT(FILE_FILTER,
    L"音声ファイル (*.mp3;*.ogg;*.wav;*.wma)\0*.mp3;*.ogg;*.wav;*.wma\0"
    L"すべてのファイル (*.*)\0*.*\0")

KIV_TEXT(MENU_EDIT, L"編集(&E)")
KIV_TEXT(MENU_UNDO, L"元に戻す(&U)\tCtrl+Z")
KIV_TEXT(MENU_REDO, L"やり直し(&R)\tCtrl+Y")
KIV_TEXT(MENU_REMOVE, L"削除(&D)\tDel")
KIV_TEXT(MENU_REMOVEMISSING, L"見つからないファイルを削除(&M)")
KIV_TEXT(MENU_REMOVEDUPLICATES, L"重複を削除(&P)")
KIV_TEXT(MENU_CLEAR, L"クリア(&C)...")
KIV_TEXT(MENU_MOVEUP, L"上へ移動(&K)\tAlt+Up")
KIV_TEXT(MENU_MOVEDOWN, L"下へ移動(&J)\tAlt+Down")
KIV_TEXT(MENU_SORT, L"並べ替え(&O)")
KIV_TEXT(MENU_SORTNAME, L"ファイル名順(&N)")
KIV_TEXT(MENU_SORTFOLDER, L"フォルダとファイル名順(&F)")
KIV_TEXT(MENU_SORTPATH, L"フルパス順(&P)")
KIV_TEXT(MENU_SORTTITLE, L"タイトル順(&T)")
KIV_TEXT(MENU_SORTARTIST, L"アーティスト順(&A)")
KIV_TEXT(MENU_SORTALBUM, L"アルバム順(&B)")
KIV_TEXT(MENU_SORTLENGTH, L"長さ順(&L)")
KIV_TEXT(MENU_REVERSE, L"逆順(&R)")
KIV_TEXT(MENU_SHUFFLE, L"シャッフル(&S)")
KIV_TEXT(MENU_FIND, L"絞り込み(&I)\tCtrl+F")
KIV_TEXT(FILTER_CUE, L"ファイル名またはフォルダで絞り込み (Esc で解除)")
KIV_TEXT(STATUS_FILTERED, L"%d / %d 曲")
KIV_TEXT(MENU_SELECTALL, L"すべて選択(&A)\tCtrl+A")

KIV_TEXT(STATUS_REMOVED, L"%d 曲を削除しました")
KIV_TEXT(STATUS_NOMISSING, L"見つからないファイルはありませんでした")
KIV_TEXT(STATUS_NODUPLICATES, L"重複はありませんでした")
KIV_TEXT(STATUS_CHECKING, L"ファイルを確認しています... %d / %d (Esc で中止)")
KIV_TEXT(STATUS_CHECKCANCELLED, L"確認を中止しました")
KIV_TEXT(STATUS_CHECKSTALE, L"確認中にプレイリストが変わりました")
KIV_TEXT(STATUS_SORTED, L"並べ替えました")
KIV_TEXT(STATUS_SORTWAITING, L"タグを読み終えたら並べ替えます")
KIV_TEXT(STATUS_MOVED, L"移動しました")
KIV_TEXT(STATUS_UNDONE, L"元に戻しました")
KIV_TEXT(STATUS_REDONE, L"やり直しました")
KIV_TEXT(STATUS_NOTHINGTOUNDO, L"元に戻す操作はありません")
KIV_TEXT(STATUS_NOTHINGTOREDO, L"やり直す操作はありません")
KIV_TEXT(STATUS_EDITREFUSED, L"プレイリストを変更できませんでした")
KIV_TEXT(STATUS_CLEARED, L"プレイリストをクリアしました")
KIV_TEXT(CLEAR_TITLE, L"クリア - Kiv")
KIV_TEXT(CLEAR_CONFIRM, L"プレイリストの曲をすべて削除しますか?")
