// The playlist window's Japanese texts, written like the player's own menus:
// a mnemonic letter in "(&X)" after the text, "..." for items that open a dialog.
#pragma once

wchar_t const TEXT_TITLE[] = L"Kiv - プレイリスト";
wchar_t const TEXT_TITLE_MODIFIED[] = L"*Kiv - プレイリスト";

wchar_t const TEXT_MENU_FILE[] = L"ファイル(&F)";
wchar_t const TEXT_MENU_ADDFILES[] = L"ファイルを追加(&A)...\tCtrl+O";
wchar_t const TEXT_MENU_ADDFOLDER[] = L"フォルダを追加(&D)...";
wchar_t const TEXT_MENU_SAVE[] = L"保存(&S)\tCtrl+S";
wchar_t const TEXT_MENU_CLOSE[] = L"閉じる(&C)\tEsc";

// The transport items carry the same texts as in the player's menu.
wchar_t const TEXT_MENU_PLAYBACK[] = L"再生(&P)";
wchar_t const TEXT_MENU_PREV[] = L"前の曲(&F)";
wchar_t const TEXT_MENU_PLAY[] = L"再生(&P)";
wchar_t const TEXT_MENU_PAUSE[] = L"一時停止(&Q)";
wchar_t const TEXT_MENU_STOP[] = L"停止(&S)";
wchar_t const TEXT_MENU_NEXT[] = L"次の曲(&N)";
wchar_t const TEXT_MENU_PLAYSELECTED[] = L"選択した曲を再生(&E)\tEnter";

// Buttons: the file buttons keep their mnemonics; the transport buttons have
// none, since Alt+F and Alt+P open the menus where those letters belong.
wchar_t const TEXT_BUTTON_ADDFILES[] = L"ファイルを追加(&A)...";
wchar_t const TEXT_BUTTON_ADDFOLDER[] = L"フォルダを追加(&D)...";
wchar_t const TEXT_BUTTON_SAVE[] = L"保存(&S)";
wchar_t const TEXT_BUTTON_PREV[] = L"前の曲";
wchar_t const TEXT_BUTTON_PLAY[] = L"再生";
wchar_t const TEXT_BUTTON_PAUSE[] = L"一時停止";
wchar_t const TEXT_BUTTON_STOP[] = L"停止";
wchar_t const TEXT_BUTTON_NEXT[] = L"次の曲";

wchar_t const TEXT_COLUMN_NUMBER[] = L"番号";
wchar_t const TEXT_COLUMN_NAME[] = L"ファイル名";
wchar_t const TEXT_COLUMN_FOLDER[] = L"フォルダ";
wchar_t const TEXT_COLUMN_TITLE[] = L"タイトル";
wchar_t const TEXT_COLUMN_ARTIST[] = L"アーティスト";
wchar_t const TEXT_COLUMN_ALBUM[] = L"アルバム";
wchar_t const TEXT_COLUMN_LENGTH[] = L"長さ";
wchar_t const TEXT_CURRENT_NUMBER[] = L"\x25B6 %d";  // the current track: a play mark before its number

wchar_t const TEXT_STATUS_COUNT[] = L"%d 曲";
wchar_t const TEXT_STATUS_TOTAL[] = L"  合計 %u:%02u:%02u";         // after the count
wchar_t const TEXT_STATUS_TAGSREADING[] = L"  タグ読み込み中 %d/%d";  // after the count
wchar_t const TEXT_STATUS_MODIFIED[] = L"未保存の変更があります";
wchar_t const TEXT_STATUS_SAVED[] = L"保存しました";
wchar_t const TEXT_STATUS_SAVEFAILED[] = L"保存に失敗しました";
wchar_t const TEXT_STATUS_ADDED[] = L"%d 曲を追加しました";
wchar_t const TEXT_STATUS_NOTADDED[] = L"追加できる曲はありませんでした";
wchar_t const TEXT_STATUS_UNLOADED[] = L"読み込めなかった行: %d";

wchar_t const TEXT_ADDFILES_TITLE[] = L"ファイルを追加";
wchar_t const TEXT_ADDFOLDER_TITLE[] = L"フォルダを追加";
// The filter built from the player's extensions: TEXT_FILE_FILTER_AUDIO, the
// patterns and ")", the patterns, then the entry for all files.
wchar_t const TEXT_FILE_FILTER_AUDIO[] = L"音声ファイル (";
wchar_t const TEXT_FILE_FILTER_ALL[] = L"すべてのファイル (*.*)";
wchar_t const TEXT_FILE_FILTER_ALL_PATTERN[] = L"*.*";
// For a player that does not tell its extensions.
wchar_t const TEXT_FILE_FILTER[] =
    L"音声ファイル (*.mp3;*.ogg;*.wav;*.wma)\0*.mp3;*.ogg;*.wav;*.wma\0"
    L"すべてのファイル (*.*)\0*.*\0";

wchar_t const TEXT_MENU_EDIT[] = L"編集(&E)";
wchar_t const TEXT_MENU_UNDO[] = L"元に戻す(&U)\tCtrl+Z";
wchar_t const TEXT_MENU_REDO[] = L"やり直し(&R)\tCtrl+Y";
wchar_t const TEXT_MENU_REMOVE[] = L"削除(&D)\tDel";
wchar_t const TEXT_MENU_REMOVEMISSING[] = L"見つからないファイルを削除(&M)";
wchar_t const TEXT_MENU_REMOVEDUPLICATES[] = L"重複を削除(&P)";
wchar_t const TEXT_MENU_CLEAR[] = L"クリア(&C)...";
wchar_t const TEXT_MENU_MOVEUP[] = L"上へ移動(&K)\tAlt+Up";
wchar_t const TEXT_MENU_MOVEDOWN[] = L"下へ移動(&J)\tAlt+Down";
wchar_t const TEXT_MENU_SORT[] = L"並べ替え(&O)";
wchar_t const TEXT_MENU_SORTNAME[] = L"ファイル名順(&N)";
wchar_t const TEXT_MENU_SORTFOLDER[] = L"フォルダとファイル名順(&F)";
wchar_t const TEXT_MENU_SORTPATH[] = L"フルパス順(&P)";
wchar_t const TEXT_MENU_SORTTITLE[] = L"タイトル順(&T)";
wchar_t const TEXT_MENU_SORTARTIST[] = L"アーティスト順(&A)";
wchar_t const TEXT_MENU_SORTALBUM[] = L"アルバム順(&B)";
wchar_t const TEXT_MENU_SORTLENGTH[] = L"長さ順(&L)";
wchar_t const TEXT_MENU_REVERSE[] = L"逆順(&R)";
wchar_t const TEXT_MENU_SHUFFLE[] = L"シャッフル(&S)";
wchar_t const TEXT_MENU_FIND[] = L"絞り込み(&I)\tCtrl+F";
wchar_t const TEXT_FILTER_CUE[] = L"ファイル名またはフォルダで絞り込み (Esc で解除)";
wchar_t const TEXT_STATUS_FILTERED[] = L"%d / %d 曲";
wchar_t const TEXT_MENU_SELECTALL[] = L"すべて選択(&A)\tCtrl+A";

wchar_t const TEXT_STATUS_REMOVED[] = L"%d 曲を削除しました";
wchar_t const TEXT_STATUS_NOMISSING[] = L"見つからないファイルはありませんでした";
wchar_t const TEXT_STATUS_NODUPLICATES[] = L"重複はありませんでした";
wchar_t const TEXT_STATUS_CHECKING[] = L"ファイルを確認しています... %d / %d (Esc で中止)";
wchar_t const TEXT_STATUS_CHECKCANCELLED[] = L"確認を中止しました";
wchar_t const TEXT_STATUS_CHECKSTALE[] = L"確認中にプレイリストが変わりました";
wchar_t const TEXT_STATUS_SORTED[] = L"並べ替えました";
wchar_t const TEXT_STATUS_SORTWAITING[] = L"タグを読み終えたら並べ替えます";
wchar_t const TEXT_STATUS_MOVED[] = L"移動しました";
wchar_t const TEXT_STATUS_UNDONE[] = L"元に戻しました";
wchar_t const TEXT_STATUS_REDONE[] = L"やり直しました";
wchar_t const TEXT_STATUS_NOTHINGTOUNDO[] = L"元に戻す操作はありません";
wchar_t const TEXT_STATUS_NOTHINGTOREDO[] = L"やり直す操作はありません";
wchar_t const TEXT_STATUS_EDITREFUSED[] = L"プレイリストを変更できませんでした";
wchar_t const TEXT_STATUS_CLEARED[] = L"プレイリストをクリアしました";
wchar_t const TEXT_CLEAR_TITLE[] = L"クリア - Kiv";
wchar_t const TEXT_CLEAR_CONFIRM[] = L"プレイリストの曲をすべて削除しますか?";
