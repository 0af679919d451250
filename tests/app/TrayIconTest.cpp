/*
 * Checks the tray icon code in three steps: the message registered on construction, the request
 * Fill prepares for the shell, and the images LoadForDpi returns. For the images, IconFile builds
 * an icon file with one colour per size and Measure reads width and colour back from a loaded
 * handle, so the colour tells which image was picked. The built-in icon is measured before
 * profile\main.ico is written beside the test program, since that file then takes its place.
 */
#include "shell/TrayIcon.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(TrayIcon, ConstructionRegistersTaskbarCreated)
{
    // Cleared so that a number left by an earlier TrayIcon in this process cannot pass for one
    // this constructor stored.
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
    // Garbage on purpose: each zero expected below shows that Fill cleared the structure itself.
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
    // Cycling letters instead of one repeated, so that text copied from a wrong offset would not
    // match.
    for (int i = 0; i < 300; i++)
        text[i] = (wchar_t)(L'a' + i % 26);
    NOTIFYICONDATAW data;
    icon.Fill(&data, nullptr, NIF_TIP, text.c_str());
    // szTip has 128 units and the last one holds the terminator, which leaves 127 of the 300.
    EXPECT_EQ(127, lstrlenW(data.szTip));
    EXPECT_EQ(text.substr(0, 127), data.szTip);
    // Nothing is written past the tip.
    EXPECT_EQ(0u, data.dwState);
    EXPECT_EQ(0, data.szInfo[0]);
}

namespace {

// An icon file of square 32-bit images, each one solid colour (0xRRGGBB).
std::string IconFile(const std::vector<std::pair<int, DWORD>>& images)
{
    // Room for the 6-byte header and one 16-byte directory entry per image; with three images the
    // first image starts at offset 54.
    std::string file(6 + 16 * images.size(), '\0');
    WORD* header = (WORD*)&file[0];
    header[1] = 1;
    header[2] = (WORD)images.size();
    for (size_t i = 0; i < images.size(); i++) {
        int size = images[i].first;
        // The mask has one bit per pixel and its rows are padded to 4 bytes: 4 bytes for widths 16
        // and 32, 8 for 48.
        size_t maskRow = ((size + 31) / 32) * 4;
        std::string image(40 + size * size * 4 + maskRow * size, '\0');
        BITMAPINFOHEADER* info = (BITMAPINFOHEADER*)&image[0];
        info->biSize = 40;
        info->biWidth = size;
        // Icon images state twice their height because the colour rows and the mask rows count
        // together.
        info->biHeight = size * 2;
        info->biPlanes = 1;
        info->biBitCount = 32;
        DWORD* pixels = (DWORD*)&image[40];
        for (int p = 0; p < size * size; p++)
            pixels[p] = 0xFF000000 | images[i].second;
        // Fetched anew for each image, because appending to the string may move its bytes.
        BYTE* entry = (BYTE*)&file[6 + 16 * i];
        entry[0] = entry[1] = (BYTE)size;
        *(WORD*)(entry + 4) = 1;
        *(WORD*)(entry + 6) = 32;
        *(DWORD*)(entry + 8) = (DWORD)image.size();
        *(DWORD*)(entry + 12) = (DWORD)file.size();
        // Appended only after the entry is filled in, as the entry's offset is the file size
        // before this image: 54 for the first, then 54 + 1128 = 1182 after a 16-pixel one.
        file += image;
    }
    return file;
}

// The width of the icon's colour image and the colour of its middle pixel.
std::pair<int, DWORD> Measure(HICON icon)
{
    ICONINFO info = {};
    // A null or unreadable icon measures as width 0, which fails the size checks instead of
    // crashing.
    if (!icon || !GetIconInfo(icon, &info))
        return {0, 0};
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    COLORREF middle = GetPixel(dc, bitmap.bmWidth / 2, bitmap.bmHeight / 2);
    // The bitmap must leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // GetIconInfo hands out copies of both bitmaps, and the caller has to delete them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // COLORREF keeps red in the lowest byte, so the channels are reordered to the 0xRRGGBB that
    // IconFile takes.
    DWORD rgb = (GetRValue(middle) << 16) | (GetGValue(middle) << 8) | GetBValue(middle);
    return {bitmap.bmWidth, rgb};
}

}  // namespace

// The notification area shows small icons: 16 pixels at 96 DPI, 24 at 144,
// 32 at 192. The tray gets an image of exactly that size, from the built-in
// icon and from a profile's main.ico, which gives its own image of that size.
TEST(TrayIcon, IconImageHasTheSmallIconSizeOfTheDpi)
{
    typedef int(WINAPI * MetricsForDpi)(int, UINT);
    MetricsForDpi metricsForDpi =
        (MetricsForDpi)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi");
    ASSERT_NE(nullptr, metricsForDpi);
    TrayIcon tray;
    struct Case { UINT dpi; int size; };
    const Case cases[] = {{96, 16}, {144, 24}, {192, 32}};
    for (const Case& c : cases) {
        // Confirms the size Windows itself gives for this DPI before the icon is judged by it.
        ASSERT_EQ(c.size, metricsForDpi(SM_CXSMICON, c.dpi));
        HICON icon = tray.LoadForDpi(c.dpi);
        EXPECT_EQ(c.size, Measure(icon).first) << c.dpi;
        DestroyIcon(icon);
    }

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(0, exe, MAX_PATH);
    std::wstring folder(exe);
    folder = folder.substr(0, folder.rfind(L'\\')) + L"\\profile";
    // True only if the folder was created here, so one that already existed is not removed at the
    // end.
    bool made = CreateDirectoryW(folder.c_str(), 0) != 0;
    std::wstring file = folder + L"\\main.ico";
    std::string bytes = IconFile({{16, 0xFF0000}, {32, 0x0000FF}, {48, 0x00FF00}});
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, out);
    DWORD written = 0;
    WriteFile(out, bytes.data(), (DWORD)bytes.size(), &written, 0);
    CloseHandle(out);
    // Same order as cases, since the loop uses one index for both. The file has no 24-pixel image,
    // so there the 0 means that only the width is checked.
    const std::pair<int, DWORD> expected[] = {{16, 0xFF0000}, {24, 0}, {32, 0x0000FF}};
    for (size_t i = 0; i < 3; i++) {
        HICON icon = tray.LoadForDpi(cases[i].dpi);
        std::pair<int, DWORD> seen = Measure(icon);
        DestroyIcon(icon);
        EXPECT_EQ(expected[i].first, seen.first) << cases[i].dpi;
        // The file's own image of that size, not another one scaled.
        if (expected[i].second) {
            EXPECT_EQ(expected[i].second, seen.second) << cases[i].dpi;
        }
    }
    // The file goes first because RemoveDirectoryW only removes an empty folder.
    DeleteFileW(file.c_str());
    if (made)
        RemoveDirectoryW(folder.c_str());
}
