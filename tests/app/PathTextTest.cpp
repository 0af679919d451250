/*
 * Checks the path helpers on plain strings and on a few real files made beside the test program.
 * The cutters work on a buffer they are given, while the path builders, DuplicateString and
 * FinalPathOfHandle return strings that the caller releases with FreeString. LongPathForm differs:
 * null means that the path can be used as it is, and a converted path is released with HeapFree.
 * Tests that create files remove them at the end, the file before its folder.
 */
#include "app/LongPath.h"
#include "app/PathText.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

// The cutters take a writable string, so a literal has to be copied first. The result may point
// into that copy and is therefore taken into a wstring before the copy is freed.
std::wstring Cut(wchar_t* (*function)(wchar_t*), const wchar_t* text)
{
    wchar_t* copy = DuplicateString(text);
    std::wstring result = function(copy);
    FreeString(copy);
    return result;
}

std::wstring ExeFolder()
{
    wchar_t path[1024];
    GetModuleFileNameW(0, path, 1024);
    std::wstring folder = path;
    // Keeps the final backslash, so names can be appended directly.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

}  // namespace

TEST(PathText, CuttersTakePathsApartAtTheBackslash)
{
    struct Case { wchar_t* (*function)(wchar_t*); const wchar_t* text; const wchar_t* expected; };
    // ExtensionPart looks only for the last dot: a dot in a folder name counts when the file name
    // has none, and without any dot the whole text comes back. A slash does not separate names for
    // FileNamePart.
    const Case cases[] = {
        {ExtensionPart, L"C:\\Music\\song.mp3", L".mp3"},
        {ExtensionPart, L"C:\\My.Music\\song", L".Music\\song"},
        {ExtensionPart, L"README", L"README"},
        {ExtensionPart, L"archive.tar.mp3", L".mp3"},
        {ExtensionPart, L"", L""},
        {FileNamePart, L"C:\\Music\\song.mp3", L"song.mp3"},
        {FileNamePart, L"song.mp3", L"song.mp3"},
        {FileNamePart, L"C:\\Music\\", L""},
        {FileNamePart, L"C:/Music/song.mp3", L"C:/Music/song.mp3"},
        {DirectoryPart, L"C:\\Tools\\Kiv\\kiv.exe", L"C:\\Tools\\Kiv\\"},
        {DirectoryPart, L"kiv.exe", L"kiv.exe"},
        {StripTrailingBackslash, L"C:\\Music\\", L"C:\\Music"},
        {StripTrailingBackslash, L"C:\\Music\\\\", L"C:\\Music\\"},
        {StripTrailingBackslash, L"C:\\Music", L"C:\\Music"},
        {StripTrailingBackslash, L"\\", L""},
        {StripTrailingBackslash, L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Cut(c.function, c.text)) << c.text;
    EXPECT_EQ(nullptr, ExtensionPart(nullptr));
    EXPECT_EQ(nullptr, FileNamePart(nullptr));
    EXPECT_EQ(nullptr, DirectoryPart(nullptr));
    EXPECT_EQ(nullptr, StripTrailingBackslash(nullptr));
}

TEST(PathText, ParseDecimalCollectsEveryDigitAndWraps)
{
    struct Case { const wchar_t* text; int expected; };
    // A minus counts only as the very first character, so " -7" gives 7 and "1-2" gives 12. Values
    // wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {L"42", 42}, {L"-7", -7}, {L" -7", 7}, {L"1-2", 12}, {L"3.5", 35}, {L"12,5", 125},
        {L"+5", 5}, {L"abc", 0}, {L"-", 0}, {L"", 0}, {L"-012", -12}, {L"12-", 12},
        {L"4294967297", 1}, {L"2147483648", -2147483647 - 1}, {L"1e3", 13},
        {L"\x0661\x0662", 0},  // digits of other scripts do not count
        {L"\xFF11", 0},        // nor full-width ones
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ParseDecimal(c.text)) << c.text;
}

TEST(PathText, ModuleAndProfilePathsStandBesideTheExecutable)
{
    wchar_t* module = ModulePath(L"kiv.dll");
    wchar_t* profile = ProfilePath(L"kiv.m3u");
    // Null asks for the folder alone, with its trailing backslash.
    wchar_t* folder = ProfilePath(nullptr);
    EXPECT_EQ(ExeFolder() + L"kiv.dll", module);
    EXPECT_EQ(ExeFolder() + L"profile\\kiv.m3u", profile);
    EXPECT_EQ(ExeFolder() + L"profile\\", folder);
    FreeString(module);
    FreeString(profile);
    FreeString(folder);
}

TEST(PathText, IsDirectoryIgnoresOneTrailingBackslash)
{
    std::wstring folder = ExeFolder() + L"isdir-test";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring file = ExeFolder() + L"isdir-test\\file.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(handle);

    EXPECT_TRUE(IsDirectory(folder.c_str()));
    EXPECT_TRUE(IsDirectory((folder + L"\\").c_str()));
    EXPECT_FALSE(IsDirectory(file.c_str()));
    EXPECT_FALSE(IsDirectory((folder + L"\\missing").c_str()));
    EXPECT_FALSE(IsDirectory(L""));

    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(PathText, DuplicateStringCopiesWithTerminator)
{
    wchar_t* copy = DuplicateString(L"Kiv \x30A6");
    EXPECT_STREQ(L"Kiv \x30A6", copy);
    FreeString(copy);
    wchar_t* empty = DuplicateString(L"");
    EXPECT_STREQ(L"", empty);
    FreeString(empty);
}

TEST(PathText, FinalPathOfHandleNamesTheOpenFileOrFolder)
{
    std::wstring folder = ExeFolder() + L"final-test";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring file = folder + L"\\file.txt";
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(made);

    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const struct { const std::wstring& path; DWORD flags; const wchar_t* tail; } cases[] = {
        {file, 0, L"\\final-test\\file.txt"},
        {folder, FILE_FLAG_BACKUP_SEMANTICS, L"\\final-test"},
    };
    for (const auto& c : cases) {
        // Access 0 is enough to ask for a handle's name.
        HANDLE handle = CreateFileW(c.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    c.flags, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, handle);
        wchar_t* final = FinalPathOfHandle(handle);
        CloseHandle(handle);
        ASSERT_NE(nullptr, final);
        std::wstring got = final;
        FreeString(final);
        std::wstring tail = c.tail;
        // Keeps the pointer arithmetic below from starting before the text.
        ASSERT_GT(got.size(), tail.size());
        // Only the end is compared, without regard to case: the front may be written differently
        // from the path used to open the file.
        EXPECT_EQ(0, lstrcmpiW(got.c_str() + got.size() - tail.size(), c.tail)) << got;
    }
    EXPECT_EQ(nullptr, FinalPathOfHandle(INVALID_HANDLE_VALUE));

    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The long-path form, checked on the strings themselves: Wine opens long
// paths as given, Windows does not, so what matters is the converted text.
TEST(LongPathForm, OnlyPathsAtOrPastMaxPathGetTheLongForm)
{
    auto form = [](const std::wstring& path) {
        wchar_t* converted = LongPathForm(path.c_str());
        std::wstring text = converted ? converted : L"(as given)";
        if (converted)
            HeapFree(GetProcessHeap(), 0, converted);
        return text;
    };
    // A drive path of the given length, all of it folder names of 50 units.
    auto drivePath = [](size_t length) {
        // Each turn adds a backslash and up to 50 units. For 260: five turns reach 257, then a
        // backslash and two letters make 260.
        std::wstring path = L"C:";
        while (path.size() < length) {
            path += L"\\";
            path += std::wstring(std::min<size_t>(50, length - path.size()), L'd');
        }
        return path;
    };
    std::wstring const at = drivePath(MAX_PATH);         // 260 units: one too many
    std::wstring const below = drivePath(MAX_PATH - 1);  // 259 units and the terminator fit
    std::wstring const long400 = drivePath(400);
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring const relativeName = std::wstring(300, L'r') + L".mp3";
    std::wstring const share = L"\\\\server\\share\\" + std::wstring(300, L'u') + L".ogg";

    struct Case { const wchar_t* what; std::wstring path; std::wstring expected; };
    const Case cases[] = {
        {L"short drive path", L"C:\\Music\\a.mp3", L"(as given)"},
        {L"one unit below MAX_PATH", below, L"(as given)"},
        {L"exactly MAX_PATH units", at, L"\\\\?\\" + at},
        {L"400 units", long400, L"\\\\?\\" + long400},
        {L"relative parts resolved first",
         L"C:\\x\\..\\" + long400.substr(3) + L"\\.\\y/z.mp3", L"\\\\?\\" + long400 + L"\\y\\z.mp3"},
        {L"relative to the current folder", relativeName,
         L"\\\\?\\" + std::wstring(current) + (current[lstrlenW(current) - 1] == L'\\' ? L"" : L"\\") + relativeName},
        {L"UNC path", share, L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'u') + L".ogg"},
        {L"already long form", L"\\\\?\\" + long400, L"(as given)"},
        {L"device form", L"\\\\.\\" + long400.substr(0, 2), L"(as given)"},
        {L"short UNC path", L"\\\\server\\share\\a.mp3", L"(as given)"},
        {L"empty", L"", L"(as given)"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.expected == form(c.path)) << std::string(c.what, c.what + lstrlenW(c.what));
    EXPECT_EQ(nullptr, LongPathForm(nullptr));
}
