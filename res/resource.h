// Resource ids of kiv.exe and of its language libraries. MAINICON and MAINMENU
// are named resources; the notices are strings of the language libraries only
// (the Japanese ones are in lang/ja.h).
#pragma once
#define IDI_MAINICON L"MAINICON"
#define IDR_MAINMENU L"MAINMENU"
#define IDS_INITFAILED 1
#define IDS_OPENFAILED_BEFORE 2
#define IDS_OPENFAILED_AFTER 3
