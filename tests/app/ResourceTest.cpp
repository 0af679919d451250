// What the resource compiler and the linker made of kiv.exe and its English
// text library: the built files are read back, so the texts are checked where
// users meet them.
#include "support/KivProcess.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Opens the built kiv.exe as data, so nothing in it runs and its imports are not loaded. The tests
// read its resources through module, or the file itself through path.
class BuiltExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = BinFolder() + L"kiv.exe";
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, module) << Narrow(path);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when module is still null.
        if (module)
            FreeLibrary(module);
    }
    // Gives a copy of the resource's bytes, or an empty string when there is no such resource.
    // Locked resource memory belongs to the module and needs no release of its own.
    std::string Resource(const wchar_t* name, const wchar_t* type)
    {
        HRSRC found = FindResourceW(module, name, type);
        if (!found)
            return std::string();
        HGLOBAL loaded = LoadResource(module, found);
        const char* bytes = (const char*)LockResource(loaded);
        return std::string(bytes, SizeofResource(module, found));
    }

    std::wstring path;
    HMODULE module = nullptr;
};

// The main menu of each language: kiv.exe's own in Japanese, and the one of
// the English text library, with the same commands in the same places.
TEST(BuiltTexts, MainMenuHasItsNineItemsInEachLanguage)
{
    // A null text stands for a separator, whose id is not checked.
    struct Item { UINT id; const wchar_t* text; };
    struct Language { const wchar_t* file; Item items[9]; };
    const Language languages[] = {
        {L"kiv.exe", {{256, L"ウィンドウ表示(&V)"}, {0, nullptr}, {257, L"前の曲(&F)"}, {258, L"再生(&P)"},
                      {259, L"一時停止(&Q)"}, {260, L"停止(&S)"}, {261, L"次の曲(&N)"}, {0, nullptr}, {262, L"終了(&X)"}}},
        {L"kiv-en.dll", {{256, L"Show &Window"}, {0, nullptr}, {257, L"Pre&vious"}, {258, L"&Play"},
                         {259, L"Pa&use"}, {260, L"&Stop"}, {261, L"&Next"}, {0, nullptr}, {262, L"E&xit"}}},
    };
    for (const Language& language : languages) {
        std::wstring path = BinFolder() + language.file;
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, module) << Narrow(path);
        HMENU menu = LoadMenuW(module, L"MAINMENU");
        ASSERT_NE(nullptr, menu) << Narrow(path);
        // The menu resource is a bar with a single entry; the nine items are in the popup below
        // it.
        ASSERT_EQ(1, GetMenuItemCount(menu));
        HMENU popup = GetSubMenu(menu, 0);
        ASSERT_NE(nullptr, popup);
        ASSERT_EQ(9, GetMenuItemCount(popup));
        for (int i = 0; i < 9; i++) {
            const Item& item = language.items[i];
            wchar_t text[64] = {0};
            MENUITEMINFOW info;
            ZeroMemory(&info, sizeof(info));
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
            info.dwTypeData = text;
            // GetMenuItemInfoW replaces cch with the length of the text, so the structure is
            // filled in afresh for each item.
            info.cch = 64;
            ASSERT_TRUE(GetMenuItemInfoW(popup, i, TRUE, &info)) << i;
            if (!item.text) {
                EXPECT_TRUE(info.fType & MFT_SEPARATOR) << i;
                continue;
            }
            EXPECT_EQ(item.id, info.wID) << i;
            EXPECT_STREQ(item.text, text) << Narrow(path) << " " << i;
            // The resource must leave these states unset; any check mark or grey item has to come
            // from the running program.
            EXPECT_EQ(0u, info.fState & (MFS_CHECKED | MFS_GRAYED | MFS_DEFAULT)) << i;
        }
        DestroyMenu(menu);
        FreeLibrary(module);
    }
}

// The English notices lie zero-terminated in the library, where the player
// uses them without a copy.
TEST(BuiltTexts, EnglishNoticesEndInAZero)
{
    std::wstring path = BinFolder() + L"kiv-en.dll";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module);
    struct Notice { UINT id; const wchar_t* text; };
    const Notice notices[] = {
        {1, L"BASS could not be initialised - Kiv"}, {2, L"Could not open \""}, {3, L"\" - Kiv"},
    };
    for (const Notice& notice : notices) {
        // With a buffer size of 0, LoadStringW copies nothing: it stores a pointer into the
        // resource itself and returns the length. That pointer is valid only until FreeLibrary.
        const wchar_t* text = nullptr;
        int length = LoadStringW(module, notice.id, (LPWSTR)&text, 0);
        // String resources carry a length and normally no terminator, so the zero is part of the
        // stored text. For the third notice that makes 7 characters and 1 zero, 8 in all. The
        // check is fatal because the next line indexes with the length.
        ASSERT_EQ(lstrlenW(notice.text) + 1, length) << notice.id;
        EXPECT_EQ(0, text[length - 1]) << notice.id;
        EXPECT_STREQ(notice.text, text) << notice.id;
    }
    FreeLibrary(module);
}

// The English library is texts only: no entry point, no imports, no section
// that holds code, so loading it runs nothing.
TEST(BuiltTexts, EnglishLibraryHoldsNoCode)
{
    std::wstring path = BinFolder() + L"kiv-en.dll";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), (DWORD)bytes.size(), &read, nullptr);
    CloseHandle(file);
    ASSERT_GT(read, sizeof(IMAGE_DOS_HEADER));
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)bytes.data();
    // The offset of the PE header comes from the file, so it is checked against the size before
    // anything is read there.
    ASSERT_LT((size_t)dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32), bytes.size());
    const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(bytes.data() + dos->e_lfanew);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(0u, nt->OptionalHeader.AddressOfEntryPoint);
    // An import directory of size 0 means that loading the library pulls in no other DLL.
    EXPECT_EQ(0u, nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].Size);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    // Either flag is enough to fail: a section marked as code, or one that may be executed.
    for (int i = 0; i < nt->FileHeader.NumberOfSections; i++)
        EXPECT_FALSE(section[i].Characteristics & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE)) << section[i].Name;
}

// Each image is a PNG of its group entry's size with 8-bit colour channels and
// alpha (colour type 6): the form Windows and Wine both read with its corners.
TEST_F(BuiltExe, IconGroupHoldsSixteenToSixtyFourPixelsAsPngWithAlpha)
{
#pragma pack(push, 2)
    // Packed to 2 bytes the entry is 14 bytes long, as it is stored in the resource. With default
    // packing the DWORD would round it up to 16, and each entry after the first would be read from
    // the wrong place.
    struct GroupEntry { BYTE width, height, colors, reserved; WORD planes, bitCount; DWORD bytes; WORD id; };
#pragma pack(pop)
    std::string group = Resource(L"MAINICON", RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    // The header is three WORDs, the last of which is the count. Seven images give 6 + 7 * 14 =
    // 104 bytes.
    WORD count = *(const WORD*)(group.data() + 4);
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; i++) {
        const GroupEntry* entry = (const GroupEntry*)(group.data() + 6) + i;
        sizes.push_back(entry->width);
        EXPECT_EQ(entry->width, entry->height);
        EXPECT_EQ(32, entry->bitCount);
        // The group holds only descriptions; each image is a separate RT_ICON resource, found by
        // the entry's id.
        std::string image = Resource(MAKEINTRESOURCEW(entry->id), RT_ICON);
        // The 26 bytes reach up to the colour type: signature 8, chunk length 4, chunk name 4,
        // width 4, height 4, depth 1 and colour type 1.
        ASSERT_GE(image.size(), 26u) << entry->width;
        // The length 16 is given because the text contains zero bytes, at which a plain literal
        // would end.
        EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), image.substr(0, 16));
        // PNG stores numbers with the highest byte first, so the bytes 0, 0, 0, 48 give 48.
        auto big = [&](size_t at) {
            const unsigned char* p = (const unsigned char*)image.data() + at;
            return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        };
        EXPECT_EQ(entry->width, big(16));
        EXPECT_EQ(entry->height, big(20));
        EXPECT_EQ(8, image[24]);  // bits a channel
        EXPECT_EQ(6, image[25]);  // colour with alpha
    }
    // Compares the order too: the group must list its images from smallest to largest.
    EXPECT_EQ((std::vector<int>{16, 20, 24, 32, 40, 48, 64}), sizes);
}

// The loader turns each image into the size asked for, with the rounded
// square's corners transparent and its middle opaque.
TEST_F(BuiltExe, IconLoadsAtEachSizeWithTransparentCorners)
{
    for (int size : {16, 20, 24, 32, 40, 48, 64}) {
        HICON icon = (HICON)LoadImageW(module, L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's DC, since a new memory DC holds a one-pixel monochrome bitmap and
        // would give a canvas without colour.
        HBITMAP canvas = CreateCompatibleBitmap(screen, size, size);
        HGDIOBJ old = SelectObject(dc, canvas);
        RECT all = {0, 0, size, size};
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        // Green shows through wherever the icon is transparent, so a corner that is still green
        // was not painted.
        FillRect(dc, &all, green);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 0, 0)) << size;
        // Halfway across and an eighth of the way down, at size 48 the pixel (24, 6).
        COLORREF middle = GetPixel(dc, size / 2, size / 8);
        EXPECT_NE(RGB(0, 255, 0), middle) << size;
        EXPECT_GT(GetBValue(middle), GetRValue(middle)) << size;  // blue-violet, not swapped
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(green);
        DeleteObject(canvas);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        DestroyIcon(icon);
    }
}

TEST_F(BuiltExe, VersionBlockIsJapaneseUnicodeWithTheProductStrings)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // VerQueryValueW returns pointers into this block, so it has to live as long as fixed,
    // translation and value are used.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", (void**)&fixed, &length));
    // Each DWORD holds two parts of the version, the higher one in the upper word: 0 and 3 here.
    EXPECT_EQ(0x00000003u, fixed->dwFileVersionMS);  // 0.3
    EXPECT_EQ(0u, fixed->dwFileVersionLS);           // .0.0
    EXPECT_EQ(0x00000003u, fixed->dwProductVersionMS);
    EXPECT_EQ(0u, fixed->dwProductVersionLS);
    EXPECT_EQ((DWORD)VOS__WINDOWS32, fixed->dwFileOS);
    EXPECT_EQ((DWORD)VFT_APP, fixed->dwFileType);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", (void**)&translation, &length));
    // Four bytes are exactly one pair of language and code page.
    ASSERT_EQ(4u, length);
    // 0x0411 is Japanese and 1200 is the code page for UTF-16.
    EXPECT_EQ(0x0411, translation[0]);
    EXPECT_EQ(1200, translation[1]);

    struct Entry { const wchar_t* key; const wchar_t* value; };
    const Entry entries[] = {
        {L"Comments", L"Kiv"}, {L"FileDescription", L"Kiv"}, {L"InternalName", L"Kiv"},
        {L"ProductName", L"Kiv"}, {L"FileVersion", L"0,3,0,0"}, {L"OriginalFilename", L"kiv.exe"},
        {L"ProductVersion", L"0,0,0,0"},
    };
    for (const Entry& e : entries) {
        // The string table is named after the same pair in hexadecimal: 0411 for the language and
        // 04B0, which is 1200.
        std::wstring query = std::wstring(L"\\StringFileInfo\\041104B0\\") + e.key;
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), (void**)&value, &length)) << Narrow(e.key);
        EXPECT_STREQ(e.value, value) << Narrow(e.key);
    }
}

TEST_F(BuiltExe, ManifestAsksForCommonControlsSixForX86)
{
    // Windows looks for a program's own manifest under the resource id 1.
    std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    size_t dependency = manifest.find("name=\"Microsoft.Windows.Common-Controls\"");
    ASSERT_NE(std::string::npos, dependency);
    // Cutting the text at the end of the element keeps a version or an architecture given
    // elsewhere in the manifest from matching. The search starts at the name, so the other
    // attributes must come after it.
    size_t end = manifest.find("/>", dependency);
    std::string identity = manifest.substr(dependency, end - dependency);
    EXPECT_NE(std::string::npos, identity.find("version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, identity.find("processorArchitecture=\"X86\""));
}

// Each declaration is looked for whole, with the namespace Windows reads it
// in: an element in the wrong namespace is ignored without a word.
TEST_F(BuiltExe, ManifestDeclaresDpiAwarenessSupportedSystemsLongPathsAndAsInvoker)
{
    std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    // Compared character by character, so a change of spacing or attribute order in the manifest
    // fails here even where its meaning stays the same.
    const char* const declarations[] = {
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
        "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">",
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
        "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">",
        "<requestedExecutionLevel level=\"asInvoker\"/>",
        "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>",
    };
    for (const char* declaration : declarations)
        EXPECT_NE(std::string::npos, manifest.find(declaration)) << declaration;
}

// The names of the DLLs the file imports, read from its import directory.
std::vector<std::string> ImportedDlls(const std::string& file)
{
    std::vector<std::string> names;
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)file.data();
    const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(file.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // The headers give addresses as they are once the image is loaded, but these bytes are laid
    // out as on disk. For a section at 0x3000 whose data starts at 0x1A00 in the file, the address
    // 0x3010 becomes offset 0x1A10. An address in no section gives 0.
    auto offset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; i++) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.Misc.VirtualSize)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    // The table has no count; it ends at a descriptor whose Name is 0.
    for (const IMAGE_IMPORT_DESCRIPTOR* d = (const IMAGE_IMPORT_DESCRIPTOR*)(file.data() + offset(importRva));
         d->Name; d++) {
        std::string name = file.data() + offset(d->Name);
        // Linkers write DLL names in varying case, while the list they are compared with is in
        // lower case.
        for (char& c : name)
            c = (char)tolower((unsigned char)c);
        names.push_back(name);
    }
    return names;
}

TEST_F(BuiltExe, ImportsOnlySystemLibraries)
{
    std::string file = ReadBytesOrEmpty(path);
    ASSERT_GT(file.size(), 1024u);
    const std::vector<std::string> allowed = {"kernel32.dll", "user32.dll", "shell32.dll",
                                              "comctl32.dll", "gdi32.dll", "msvcrt.dll"};
    std::vector<std::string> imports = ImportedDlls(file);
    // Without this check, an import table read as empty would pass the loop below unnoticed.
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports)
        EXPECT_NE(allowed.end(), std::find(allowed.begin(), allowed.end(), name)) << name;
}

}  // namespace
