// The in-process player fixture.
#include "playback/PlayerFixture.h"
#include "app/Messages.h"
#include "app/PathText.h"

// Runs an App inside the test process against the double of bass.dll. Start writes the settings
// before it creates the App and its window, commands are sent to that window, and Pump then
// dispatches whatever they posted. Stop clears app, theApp and window together, so a test may call
// Start again.
void PlayerFixture::SetUp()
{
    ASSERT_TRUE(bass.Load()) << "the build copies the double beside the test";
    bass.Reset();
}

void PlayerFixture::TearDown()
{
    Stop();
    bass.Reset();
}

static void WriteSetting(const wchar_t* path, const wchar_t* key, int value)
{
    wchar_t text[16];
    wsprintfW(text, L"%d", value);
    WritePrivateProfileStringW(L"Config", key, text, path);
}

void PlayerFixture::Start(const Config& config)
{
    wchar_t* folder = ProfilePath(L"");
    CreateDirectoryW(folder, 0);
    FreeString(folder);
    wchar_t* ini = ProfilePath(L"profile.ini");
    WriteSetting(ini, L"PlayMode", config.playMode);
    WriteSetting(ini, L"InitType", config.initType);
    WriteSetting(ini, L"Volume", config.volume);
    WriteSetting(ini, L"Mute", config.mute);
    WriteSetting(ini, L"MediaKeys", config.mediaKeys);
    // The ini file outlives a test, so a position left in it must not carry over.
    WritePrivateProfileStringW(L"Kiv", L"Position", L"-1", ini);
    FreeString(ini);

    app = CreateApp();
    ASSERT_NE(nullptr, app);
    // Set before the window is created, so code reading the global during creation finds this App.
    theApp = app;
    window = app->CreateMainWindow();
    ASSERT_NE(nullptr, window);
    Pump();
}

void PlayerFixture::StartWithTracks(const Config& config, int count)
{
    Start(config);
    AddTracks(count);
    app->playlist.current = 0;
}

void PlayerFixture::Stop()
{
    // TearDown also comes here after a test that has already stopped its App.
    if (!app)
        return;
    app->~App();
    HeapFree(GetProcessHeap(), 0, app);
    app = nullptr;
    theApp = nullptr;
    window = 0;
    Pump();
}

std::wstring PlayerFixture::TrackPath(int index)
{
    wchar_t path[64];
    wsprintfW(path, L"C:\\Music\\track%02d.mp3", index + 1);
    return path;
}

void PlayerFixture::AddTracks(int count)
{
    // Numbering goes on from the existing tracks: with 3 present, adding 2 gives track04 and
    // track05. The start is fixed here because Count grows in the loop.
    int first = app->playlist.Count();
    for (int i = first; i < first + count; i++)
        app->playlist.tracks.Push(NewTrack(TrackPath(i).c_str()));
}

void PlayerFixture::Command(UINT id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Pump();
}

void PlayerFixture::EndTrack()
{
    bass.EndStream();
    Pump();
}

void PlayerFixture::Pump()
{
    MSG message;
    while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE)) {
        // A quit message is swallowed so that the rest of the queue is still drained.
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int PlayerFixture::PlayingIndex() const
{
    std::wstring path;
    if (bass.Current(&path) == STATE_NONE)
        return -1;
    for (int i = 0; i < app->playlist.Count(); i++) {
        if (path == app->playlist.TrackAt(i)->path)
            return i;
    }
    // A stream is open but its path is not in the playlist, unlike -1 for no stream.
    return -2;
}

std::wstring PlayerFixture::NoticeText() const
{
    HWND tip = app ? app->balloon.tip : 0;
    if (!tip || !IsWindow(tip))
        return L"";
    // The tooltip answers WM_GETTEXT with the text it shows.
    wchar_t text[1024] = L"";
    SendMessageW(tip, WM_GETTEXT, 1024, (LPARAM)text);
    return text;
}
