// The words the player passes to the audio library at each call, when the
// library is loaded, and what happens at exit.
#include "playback/PlayerFixture.h"
#include "app/Messages.h"
#include "playback/Player.h"

namespace {

// The log holds each argument as a raw DWORD, so a signed -1 comes back as all bits set.
DWORD const MINUS_ONE = 0xFFFFFFFF;

class BindingTest : public PlayerFixture {};

// Keeps the log's order and leaves out "Loaded" entries, so an expected list holds whether or not
// the library was loaded in that stretch. Indexes into the result match those of the argument only
// while no such entry comes before them.
std::vector<std::string> Names(const std::vector<DoubleCall>& calls)
{
    std::vector<std::string> names;
    for (const DoubleCall& call : calls) {
        if (call.name != "Loaded")
            names.push_back(call.name);
    }
    return names;
}

TEST_F(BindingTest, FirstPlayInitialisesThenCreatesPlaysAndSyncsWithExactWords)
{
    StartWithTracks(Config(), 3);
    Command(IDM_PLAY);

    std::vector<DoubleCall> calls = bass.Calls();
    // Before the load, IsActive and StreamFree have no library to go to.
    ASSERT_EQ((std::vector<std::string>{"BASS_Init", "BASS_StreamCreateFile", "BASS_ChannelPlay",
                                        "BASS_ChannelSetSync"}),
              Names(calls));
    // In order: the default device, the sample rate, no flags, the player's window and no class
    // GUID. The handle is cut to a DWORD to match the logged word.
    EXPECT_EQ((std::vector<DWORD>{MINUS_ONE, 44100, 0, (DWORD)(UINT_PTR)window, 0}), calls[0].words);

    const DoubleCall& create = calls[1];
    ASSERT_EQ(5u, create.words.size());
    EXPECT_EQ(0u, create.words[0]);
    // This word is the address of the file name, which can differ from run to run, so only null is
    // ruled out; the name itself is compared through the logged text.
    EXPECT_NE(0u, create.words[1]);
    EXPECT_EQ(0u, create.words[2]);
    EXPECT_EQ(0u, create.words[3]);
    EXPECT_EQ(0x80040000u, create.words[4]);
    EXPECT_EQ(TrackPath(0), create.text);
    DWORD stream = create.result;
    ASSERT_NE(0u, stream);

    EXPECT_EQ((std::vector<DWORD>{stream, 1}), calls[2].words);
    // The sync's 64-bit parameter takes two words, so five arguments are logged as six.
    EXPECT_EQ((std::vector<DWORD>{stream, 0x8000000A, 0, 0, (DWORD)(UINT_PTR)&EndSyncProc, 0}), calls[3].words);
    EXPECT_EQ(stream, app->player.channel);
    EXPECT_EQ(calls[3].result, app->player.sync);
}

TEST_F(BindingTest, PlayWhilePlayingAsksFreesAndStartsAfreshWithoutInitAgain)
{
    StartWithTracks(Config(), 3);
    Command(IDM_PLAY);
    DWORD first = app->player.channel;
    // Marked after the first play, so the list below holds the second play alone. Both leading
    // calls must carry the old handle, which shows the old stream is freed before its successor is
    // created.
    size_t mark = Mark();
    Command(IDM_PLAY);

    std::vector<DoubleCall> calls = CallsSince(mark);
    ASSERT_EQ((std::vector<std::string>{"BASS_ChannelIsActive", "BASS_StreamFree", "BASS_StreamCreateFile",
                                        "BASS_ChannelPlay", "BASS_ChannelSetSync"}),
              Names(calls));
    EXPECT_EQ(std::vector<DWORD>{first}, calls[0].words);
    EXPECT_EQ(std::vector<DWORD>{first}, calls[1].words);
}

TEST_F(BindingTest, VolumeIsSetOnlyWhenTheAppliedVolumeIsNot100)
{
    // A volume of 0 still makes a call, so the case without one needs a value outside the volume
    // range. Mute wins over any volume: {100, 1} applies 0 and so does call, although 100 unmuted
    // does not.
    struct Case { int volume; int mute; int expected; };  // -1: no call
    const Case cases[] = {
        {100, 0, -1}, {40, 0, 40}, {0, 0, 0}, {99, 0, 99}, {100, 1, 0}, {40, 1, 0},
    };
    for (const Case& c : cases) {
        bass.Reset();
        Config config;
        config.volume = c.volume;
        config.mute = c.mute;
        StartWithTracks(config, 2);
        Command(IDM_PLAY);
        std::vector<DoubleCall> set = bass.Calls("BASS_ChannelSetAttributes");
        if (c.expected < 0) {
            EXPECT_TRUE(set.empty()) << c.volume << " " << c.mute;
        } else {
            ASSERT_EQ(1u, set.size()) << c.volume << " " << c.mute;
            // The signed -101 is logged as 4294967195, hence the cast.
            EXPECT_EQ((std::vector<DWORD>{app->player.channel, 44100, (DWORD)c.expected, (DWORD)-101}), set[0].words);
        }
        Stop();
    }
}

TEST_F(BindingTest, VolumeGoesToAStreamThatFailedToOpenToo)
{
    Config config;
    config.volume = 40;
    StartWithTracks(config, 2);
    bass.Script(L"FailOpen", L"track01");
    Command(IDM_PLAY);
    std::vector<DoubleCall> set = bass.Calls("BASS_ChannelSetAttributes");
    ASSERT_EQ(1u, set.size());
    // The failed open leaves handle 0, and the volume is sent to it all the same.
    EXPECT_EQ((std::vector<DWORD>{0, 44100, 40, (DWORD)-101}), set[0].words);
}

TEST_F(BindingTest, InitTypeDecidesWhenTheLibraryIsFirstLoaded)
{
    struct Case { int initType; bool atStartUp; bool atShowWindow; };
    // The counts of BASS_Init add up from the reset on: 1, 1, 1 for type 0, then 0, 1, 1 and 0, 0,
    // 1. A count that stays at 1 also shows that later steps do not initialise again.
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        bass.Reset();
        Config config;
        config.initType = c.initType;
        StartWithTracks(config, 2);
        EXPECT_EQ(c.atStartUp ? 1u : 0u, bass.Calls("BASS_Init").size()) << c.initType;
        EXPECT_EQ(c.atStartUp, SendMessageW(window, HOST_GETAUDIOMODULE, 0, 0) != 0) << c.initType;

        Command(IDM_SHOWWINDOW);
        EXPECT_EQ(c.atShowWindow ? 1u : 0u, bass.Calls("BASS_Init").size()) << c.initType;
        EXPECT_EQ(c.atShowWindow, SendMessageW(window, HOST_GETAUDIOMODULE, 0, 0) != 0) << c.initType;

        Command(IDM_PLAY);
        EXPECT_EQ(1u, bass.Calls("BASS_Init").size()) << c.initType;
        EXPECT_EQ(bass.module, (HMODULE)SendMessageW(window, HOST_GETAUDIOMODULE, 0, 0)) << c.initType;
        EXPECT_EQ(STATE_PLAYING, State()) << c.initType;
        Stop();
    }
}

TEST_F(BindingTest, EnsureOnALoadedLibraryCallsNothing)
{
    StartWithTracks(Config(), 1);
    ASSERT_TRUE(app->bass.Ensure());
    size_t mark = Mark();
    EXPECT_TRUE(app->bass.Ensure());
    EXPECT_TRUE(CallsSince(mark).empty());
}

TEST_F(BindingTest, AFailedInitIsNotRepeatedAndTheNextPlayTriesTheStream)
{
    StartWithTracks(Config(), 2);
    // Scripting the failure after start-up works because the default Config leaves the load to the
    // first play; with initType 0, BASS_Init would already have run.
    bass.Script(L"Init", L"0");
    Command(IDM_PLAY);
    EXPECT_EQ(L"BASSの初期化に失敗しました - Kiv", NoticeText());
    EXPECT_EQ(0u, app->player.channel);
    EXPECT_EQ(0, Creates());

    Command(IDM_PLAY);
    // The count covers both plays, so the second went on to the stream without another BASS_Init.
    EXPECT_EQ(1u, bass.Calls("BASS_Init").size());
    EXPECT_EQ(1, Creates());
    // The uninitialised library makes no stream: the file is reported.
    EXPECT_EQ(L"\"track01.mp3\"の読み込みに失敗しました - Kiv", NoticeText());
    EXPECT_EQ(0, Current());
}

TEST_F(BindingTest, NothingIsCalledAtExit)
{
    StartWithTracks(Config(), 2);
    Command(IDM_PLAY);
    ASSERT_EQ(STATE_PLAYING, State());
    size_t mark = Mark();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(CallsSince(mark).empty());
    EXPECT_EQ(STATE_PLAYING, State()) << "the stream is left to the end of the process";
}

TEST_F(BindingTest, DestroyingTheBindingFreesTheLibrary)
{
    StartWithTracks(Config(), 1);
    Command(IDM_PLAY);
    Stop();
    std::vector<DoubleCall> calls = bass.Calls();
    ASSERT_FALSE(calls.empty());
    // BASS_Free has to be the last entry, since a later call would reach a library already shut
    // down.
    EXPECT_EQ("BASS_Free", calls.back().name);
    EXPECT_TRUE(calls.back().words.empty());
}

TEST_F(BindingTest, EndOfTrackComesFromAnotherThreadAndRemovesItsSync)
{
    Config config;
    // In this mode play ends with the first of the two tracks: no BASS_StreamCreateFile follows in
    // the log, and the channel drops to 0.
    config.playMode = 0;
    StartWithTracks(config, 2);
    Command(IDM_PLAY);
    DWORD stream = app->player.channel;
    DWORD sync = app->player.sync;
    size_t mark = Mark();
    EndTrack();

    std::vector<DoubleCall> calls = CallsSince(mark);
    ASSERT_EQ((std::vector<std::string>{"EndStream", "SYNCPROC", "BASS_ChannelRemoveSync", "BASS_StreamFree"}),
              Names(calls));
    // The callback gets the sync first and the channel second, while BASS_ChannelRemoveSync below
    // takes them the other way round. For this entry the result field holds the id of the calling
    // thread.
    EXPECT_EQ((std::vector<DWORD>{sync, stream, 0, 0}), calls[1].words);
    EXPECT_NE(GetCurrentThreadId(), calls[1].result) << "the library's own thread";
    // The sync is removed while its stream still exists; once the stream is freed, neither handle
    // is valid.
    EXPECT_EQ((std::vector<DWORD>{stream, sync}), calls[2].words);
    EXPECT_EQ(std::vector<DWORD>{stream}, calls[3].words);
    EXPECT_EQ(0u, app->player.channel);
}

}  // namespace
