// kiv.exe's Japanese notices, the texts a string of a language library (see
// en.rc, the same ids) replaces. They stay in the code rather than in a string
// table of kiv.exe: the table and its directory would cost the small program a
// whole 512-byte block of its file. The Japanese menu is in ja.rc.
#pragma once
// The audio library could not be loaded or started.
#define TEXT_INITFAILED L"BASSの初期化に失敗しました - Kiv"
// A track that does not open: the first text, its file name, the second.
#define TEXT_OPENFAILED_BEFORE L"\""
#define TEXT_OPENFAILED_AFTER L"\"の読み込みに失敗しました - Kiv"
