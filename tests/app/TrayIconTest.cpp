#include "shell/TrayIcon.h"
#include <gtest/gtest.h>
#include <string>

TEST(TrayIcon, ConstructionRegistersTaskbarCreated)
{
    taskbarCreatedMessage = 0;
    TrayIcon icon;
    EXPECT_EQ(1, icon.iconId);
    EXPECT_EQ(RegisterWindowMessageW(L"TaskbarCreated"), taskbarCreatedMessage);
    EXPECT_GE(taskbarCreatedMessage, 0xC000u);
}

TEST(TrayIcon, RequestHoldsVersionAndTheLongTipFilledFromZero)
{
    TrayIcon icon;
    NOTIFYICONDATAW data;
    memset(&data, 0xCC, sizeof(data));
    icon.Fill(&data, (HWND)0x1234, NIF_TIP, L"Kiv");
    EXPECT_EQ(936u, data.cbSize);
    EXPECT_EQ((HWND)0x1234, data.hWnd);
    EXPECT_EQ(1u, data.uID);
    EXPECT_EQ((UINT)NIF_TIP, data.uFlags);
    EXPECT_EQ(0u, data.uCallbackMessage);
    EXPECT_EQ(nullptr, data.hIcon);
    EXPECT_STREQ(L"Kiv", data.szTip);
    // The size ends after szInfoTitle, so it holds uVersion and a 128-unit tip.
    EXPECT_EQ(936u, offsetof(NOTIFYICONDATAW, guidItem));
    EXPECT_LT(offsetof(NOTIFYICONDATAW, uVersion), 936u);
    EXPECT_EQ(128u, sizeof(data.szTip) / sizeof(wchar_t));
    EXPECT_EQ(0u, data.uVersion);
    EXPECT_EQ(0, data.szInfo[0]);
}

TEST(TrayIcon, LongTipIsCutAtOneHundredTwentySevenUnits)
{
    TrayIcon icon;
    std::wstring text(300, L'a');
    for (int i = 0; i < 300; i++)
        text[i] = (wchar_t)(L'a' + i % 26);
    NOTIFYICONDATAW data;
    icon.Fill(&data, nullptr, NIF_TIP, text.c_str());
    EXPECT_EQ(127, lstrlenW(data.szTip));
    EXPECT_EQ(text.substr(0, 127), data.szTip);
    // Nothing is written past the tip.
    EXPECT_EQ(0u, data.dwState);
    EXPECT_EQ(0, data.szInfo[0]);
}
