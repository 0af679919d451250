// The playlist window's language: [Config] Language of the player's profile,
// "profile\profile.ini" beside the executable that loaded kiv.dll (here the
// test itself), read at attach. "en" gives English; no file, no key, "ja" and
// any other value give Japanese. The window's title, menu bar, buttons, column
// headers, status bar and the clear question are read back.
#include "tests/module/ModuleFixture.h"
#include "module/WindowIds.h"

namespace {

struct Texts {
    const wchar_t* title;
    const wchar_t* menus[3];
    const wchar_t* buttons[8];
    const wchar_t* columns[7];
    const wchar_t* count;  // the status bar's first part with two tracks
    const wchar_t* question[2];  // the clear question's title and text
};

Texts const JAPANESE = {
    L"Kiv - プレイリスト",
    {L"ファイル(&F)", L"再生(&P)", L"編集(&E)"},
    {L"ファイルを追加(&A)...", L"フォルダを追加(&D)...", L"保存(&S)", L"前の曲", L"再生", L"一時停止", L"停止", L"次の曲"},
    {L"番号", L"ファイル名", L"フォルダ", L"タイトル", L"アーティスト", L"アルバム", L"長さ"},
    L"2 曲",
    {L"クリア - Kiv", L"プレイリストの曲をすべて削除しますか?"},
};
Texts const ENGLISH = {
    L"Kiv - Playlist",
    {L"&File", L"&Playback", L"&Edit"},
    {L"&Add Files...", L"Add Fol&der...", L"&Save", L"Previous", L"Play", L"Pause", L"Stop", L"Next"},
    {L"No.", L"File Name", L"Folder", L"Title", L"Artist", L"Album", L"Length"},
    L"2 tracks",
    {L"Clear - Kiv", L"Remove all tracks from the playlist?"},
};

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

    void ExpectTexts(const Texts& texts) {
        host.tracks = {L"C:\\Music\\a.mp3", L"C:\\Music\\b.mp3"};
        Open();
        EXPECT_EQ(Title(), texts.title);
        HMENU bar = GetMenu(Window());
        ASSERT_EQ(GetMenuItemCount(bar), 3);
        for (int i = 0; i < 3; ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(bar, i, text, 64, MF_BYPOSITION);
            EXPECT_STREQ(text, texts.menus[i]) << i;
        }
        for (const wchar_t* button : texts.buttons)
            EXPECT_NE(Button(button), nullptr) << testing::PrintToString(std::wstring(button));
        for (int i = 0; i < 7; ++i) {
            wchar_t text[64] = {};
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT;
            column.pszText = text;
            column.cchTextMax = 64;
            ASSERT_TRUE(SendMessageW(List(), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column))) << i;
            EXPECT_STREQ(text, texts.columns[i]) << i;
        }
        EXPECT_EQ(StatusText(0), texts.count);

        questionTitle.clear();
        questionText.clear();
        UINT_PTR timer = SetTimer(nullptr, 0, 100, ReadQuestion);
        ASSERT_NE(timer, 0u);
        SendMessageW(Window(), WM_COMMAND, IDC_CLEAR, 0);
        Pump();
        KillTimer(nullptr, timer);
        EXPECT_EQ(questionTitle, texts.question[0]);
        EXPECT_EQ(questionText, texts.question[1]);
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
