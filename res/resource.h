// Resource ids of kiv.exe. MAINICON and MAINMENU are named resources.
#pragma once
#define IDI_MAINICON L"MAINICON"
#define IDR_MAINMENU L"MAINMENU"
