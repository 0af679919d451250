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

TEST(TrayIcon, RequestIsTheFirstStructureVersionFilledFromZero)
{
    TrayIcon icon;
    NOTIFYICONDATAW data;
    memset(&data, 0xCC, sizeof(data));
    icon.Fill(&data, (HWND)0x1234, NIF_TIP, L"Kiv");
    EXPECT_EQ(152u, data.cbSize);
    EXPECT_EQ((HWND)0x1234, data.hWnd);
    EXPECT_EQ(1u, data.uID);
    EXPECT_EQ((UINT)NIF_TIP, data.uFlags);
    EXPECT_EQ(0u, data.uCallbackMessage);
    EXPECT_EQ(nullptr, data.hIcon);
    EXPECT_STREQ(L"Kiv", data.szTip);
    // The first version of the structure ends with a 64-unit tip.
    EXPECT_EQ(152u, offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(wchar_t));
}

TEST(TrayIcon, LongTipIsCutAtSixtyThreeUnits)
{
    TrayIcon icon;
    std::wstring text(100, L'a');
    for (int i = 0; i < 100; i++)
        text[i] = (wchar_t)(L'a' + i % 26);
    NOTIFYICONDATAW data;
    icon.Fill(&data, nullptr, NIF_TIP, text.c_str());
    EXPECT_EQ(63, lstrlenW(data.szTip));
    EXPECT_EQ(text.substr(0, 63), data.szTip);
    // Nothing is written past the first version's 64-unit tip.
    for (int i = 64; i < 128; i++)
        ASSERT_EQ(0, data.szTip[i]) << i;
}
