// The playlist window's language: [Config] Language of the player's profile,
// "profile\profile.ini" beside the executable that loaded kiv.dll (here the
// test itself), read at attach. "en" gives English; no file, no key, "ja" and
// any other value give Japanese. The window's title, menu bar, buttons, column
// headers, status bar and the clear question are read back.
#include "tests/module/ModuleFixture.h"
#include "module/WindowIds.h"

namespace {

enum Language { JAPANESE, ENGLISH };

// Each text read back, in Japanese and in English: the window's title, its menu bar, buttons
// and column headers, the status bar's first part with two tracks, and the clear question's
// title and text.
enum { TITLE, MENUS, BUTTONS = MENUS + 3, COLUMNS = BUTTONS + 8, COUNT = COLUMNS + 7, QUESTION = COUNT + 1 };
const wchar_t* const TEXTS[][2] = {
    {L"Kiv - プレイリスト", L"Kiv - Playlist"},
    {L"ファイル(&F)", L"&File"},
    {L"再生(&P)", L"&Playback"},
    {L"編集(&E)", L"&Edit"},
    {L"ファイルを追加(&A)...", L"&Add Files..."},
    {L"フォルダを追加(&D)...", L"Add Fol&der..."},
    {L"保存(&S)", L"&Save"},
    {L"前の曲", L"Previous"},
    {L"再生", L"Play"},
    {L"一時停止", L"Pause"},
    {L"停止", L"Stop"},
    {L"次の曲", L"Next"},
    {L"番号", L"No."},
    {L"ファイル名", L"File Name"},
    {L"フォルダ", L"Folder"},
    {L"タイトル", L"Title"},
    {L"アーティスト", L"Artist"},
    {L"アルバム", L"Album"},
    {L"長さ", L"Length"},
    {L"2 曲", L"2 tracks"},
    {L"クリア - Kiv", L"Clear - Kiv"},
    {L"プレイリストの曲をすべて削除しますか?", L"Remove all tracks from the playlist?"},
};
static_assert(sizeof(TEXTS) / sizeof(TEXTS[0]) == QUESTION + 2, "a text for each place read");

std::wstring TestFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

// The message box's title and text, read by a timer that its modal loop runs;
// the box is then cancelled, so the playlist stays.
std::wstring questionTitle, questionText;

BOOL CALLBACK ReadBox(HWND box, LPARAM) {
    wchar_t text[256] = {};
    if (!GetClassNameW(box, text, 256) || lstrcmpW(text, L"#32770")) return TRUE;
    GetWindowTextW(box, text, 256);
    questionTitle = text;
    text[0] = 0;
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    questionText = text;
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    return FALSE;
}

void CALLBACK ReadQuestion(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), ReadBox, 0);
}

class ModuleLanguageTest : public ModuleTest {
protected:
    std::wstring profile = TestFolder() + L"profile";
    std::wstring ini = profile + L"\\profile.ini";

    void TearDown() override {
        ModuleTest::TearDown();
        DeleteFileW(ini.c_str());
        RemoveDirectoryW(profile.c_str());
    }

    void WriteProfile(const char* content) {
        CreateDirectoryW(profile.c_str(), nullptr);
        HANDLE file = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, content, lstrlenA(content), &written, nullptr);
        CloseHandle(file);
    }

    void ExpectTexts(Language language) {
        host.tracks = {L"C:\\Music\\a.mp3", L"C:\\Music\\b.mp3"};
        Open();
        EXPECT_EQ(Title(), TEXTS[TITLE][language]);
        HMENU bar = GetMenu(Window());
        ASSERT_EQ(GetMenuItemCount(bar), 3);
        for (int i = 0; i < 3; ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(bar, i, text, 64, MF_BYPOSITION);
            EXPECT_STREQ(text, TEXTS[MENUS + i][language]) << i;
        }
        for (int i = BUTTONS; i < COLUMNS; ++i) {
            const wchar_t* button = TEXTS[i][language];
            EXPECT_NE(Button(button), nullptr) << testing::PrintToString(std::wstring(button));
        }
        for (int i = 0; i < 7; ++i) {
            wchar_t text[64] = {};
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT;
            column.pszText = text;
            column.cchTextMax = 64;
            ASSERT_TRUE(SendMessageW(List(), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column))) << i;
            EXPECT_STREQ(text, TEXTS[COLUMNS + i][language]) << i;
        }
        EXPECT_EQ(StatusText(0), TEXTS[COUNT][language]);

        questionTitle.clear();
        questionText.clear();
        UINT_PTR timer = SetTimer(nullptr, 0, 100, ReadQuestion);
        ASSERT_NE(timer, 0u);
        SendMessageW(Window(), WM_COMMAND, IDC_CLEAR, 0);
        Pump();
        KillTimer(nullptr, timer);
        EXPECT_EQ(questionTitle, TEXTS[QUESTION][language]);
        EXPECT_EQ(questionText, TEXTS[QUESTION + 1][language]);
        EXPECT_EQ(Rows(), 2);
    }
};

TEST_F(ModuleLanguageTest, EnglishWhenTheProfileAsksForIt) {
    WriteProfile("[Config]\r\nLanguage=en\r\n");
    ExpectTexts(ENGLISH);
}

TEST_F(ModuleLanguageTest, EnglishWrittenInCapitals) {
    WriteProfile("[Config]\r\nLanguage=EN\r\n");
    ExpectTexts(ENGLISH);
}

TEST_F(ModuleLanguageTest, JapaneseWithoutAProfile) {
    ExpectTexts(JAPANESE);
}

TEST_F(ModuleLanguageTest, JapaneseForJaAnotherValueOrTheKeyInAnotherSection) {
    for (const char* content : {"[Config]\r\nLanguage=ja\r\n", "[Config]\r\nLanguage=english\r\n",
                                "[Config]\r\nLanguage=\r\n", "[Kiv]\r\nLanguage=en\r\n"}) {
        SCOPED_TRACE(content);
        WriteProfile(content);
        ExpectTexts(JAPANESE);
        Detach();
        Pump();
    }
}

}  // namespace
