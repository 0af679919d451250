// The audio library is never taken from the current directory: a "bass.dll"
// planted there stays unloaded, while one beside the executable is used.
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Plays a track with a copy of bass.dll in the current directory and checks that it stays
// unloaded, first through an App inside the test process, then through the started program. Both
// tests copy the double there before sending IDM_PLAY and take a missing bass-calls.log as proof
// that it never ran. Paths are built from the folder ExeFolder returns, which ends in a backslash,
// so changing the current directory does not shift them.
std::wstring ExeFolder()
{
    wchar_t* folder = ModulePath(L"");
    std::wstring text = folder;
    FreeString(folder);
    return text;
}

std::wstring DoublePath()
{
    return ExeFolder() + L"..\\bassdouble\\bass.dll";
}

std::wstring NoticeOf(App* app)
{
    wchar_t text[512] = L"";
    if (app->balloon.tip)
        SendMessageW(app->balloon.tip, WM_GETTEXT, 512, (LPARAM)text);
    return text;
}

TEST(Planting, ABassDllInTheCurrentDirectoryIsNotLoaded)
{
    std::wstring beside = ExeFolder() + L"bass.dll";
    DeleteFileW(beside.c_str());  // left by an earlier run, which had loaded it
    // The delete's result is ignored because the file may not exist. This check is what guarantees
    // that the first Play finds no copy beside the executable.
    ASSERT_FALSE(FileExists(beside));
    std::wstring planted = ExeFolder() + L"cwd\\";
    CreateDirectoryW(planted.c_str(), 0);
    // A log left by an earlier run would fail the check after Play.
    DeleteFileW((planted + L"bass-calls.log").c_str());
    ASSERT_TRUE(CopyFileW(DoublePath().c_str(), (planted + L"bass.dll").c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryW(planted.c_str()));

    theApp = CreateApp();
    App* app = theApp;
    ASSERT_NE(nullptr, app->CreateMainWindow());
    app->playlist.tracks.Push(NewTrack(L"C:\\Music\\a.mp3"));
    app->playlist.current = 0;

    // The second round shows that a failed load is tried and reported again in the same way.
    for (int attempt = 0; attempt < 2; attempt++) {
        SendMessageW(app->window, WM_COMMAND, IDM_PLAY, 0);
        EXPECT_EQ(std::wstring(L"BASSの初期化に失敗しました - Kiv"), NoticeOf(app)) << attempt;
        EXPECT_EQ(nullptr, app->bass.module) << attempt;
        // Looks the module up by base name across the process, so it also catches a load whose
        // handle the App did not keep.
        EXPECT_EQ(nullptr, GetModuleHandleW(L"bass.dll")) << attempt;
        EXPECT_FALSE(FileExists(planted + L"bass-calls.log")) << attempt << ": the planted copy never ran";
    }

    // The same file beside the executable is found on the next Play.
    ASSERT_TRUE(CopyFileW(DoublePath().c_str(), beside.c_str(), FALSE));
    SendMessageW(app->window, WM_COMMAND, IDM_PLAY, 0);
    // Must stop here on null: GetModuleFileNameW would then return the executable's own path.
    ASSERT_NE(nullptr, app->bass.module);
    wchar_t loaded[MAX_PATH];
    GetModuleFileNameW(app->bass.module, loaded, MAX_PATH);
    EXPECT_EQ(0, lstrcmpiW(beside.c_str(), loaded));
    EXPECT_EQ(std::wstring(L"a.mp3 - Kiv"), NoticeOf(app));
    SetCurrentDirectoryW(ExeFolder().c_str());
}

// The real kiv.exe, started with the planted copy as its current directory.
TEST(Planting, TheRealPlayerIgnoresABassDllInItsCurrentDirectory)
{
    KivProcess kiv(L"planted");
    std::wstring cwd = kiv.folder + L"cwd\\";
    CreateDirectoryW(cwd.c_str(), 0);
    ASSERT_TRUE(CopyFileW(DoublePath().c_str(), (cwd + L"bass.dll").c_str(), FALSE));
    std::wstring track = kiv.folder + L"song.mp3";
    ASSERT_TRUE(WriteBytes(track, "not really audio"));
    kiv.WriteProfileFile(L"kiv.m3u", Narrow(track) + "\r\n");
    kiv.WriteProfileFile(L"profile.ini", "[Config]\r\nInitType=0\r\n");
    ASSERT_TRUE(kiv.Start(20000, cwd.c_str()));
    kiv.Send(WM_COMMAND, IDM_PLAY);
    kiv.Sync();
    EXPECT_FALSE(FileExists(cwd + L"bass-calls.log")) << "the planted copy never ran";
    // Also shows that Play was handled, so the missing log does not just mean an ignored command.
    EXPECT_EQ(1, kiv.CountVisibleWindows(L"tooltips_class32")) << "the failure notice";
    kiv.Post(WM_CLOSE);
    DWORD code = 1;
    EXPECT_TRUE(kiv.WaitExit(10000, &code));
}

}  // namespace
