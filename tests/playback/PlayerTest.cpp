// The player's states against Play, Pause, Stop and the end of a track, its
// notices, and end notices that arrive after their stream was replaced.
#include "playback/PlayerFixture.h"
#include "app/Messages.h"

namespace {

class PlayerTest : public PlayerFixture {};

enum Action { PLAY, PAUSE, STOP, END };

const char* ActionName(Action action)
{
    static const char* const names[] = {"Play", "Pause", "Stop", "End"};
    return names[action];
}

TEST_F(PlayerTest, StatesFollowPlayPauseStopAndTheEndOfTheTrack)
{
    struct Step {
        Action action;
        int state;        // of the stream the double holds afterwards
        bool newStream;   // a stream was created by this step
    };
    const Step steps[] = {
        {PAUSE, STATE_NONE, false},    // idle: nothing to pause
        {STOP, STATE_NONE, false},
        {PLAY, STATE_PLAYING, true},
        {PAUSE, STATE_PAUSED, false},
        {PAUSE, STATE_PAUSED, false},  // no toggle
        {PLAY, STATE_PLAYING, false},  // resumes the same stream
        {PLAY, STATE_PLAYING, true},   // starts afresh
        {STOP, STATE_NONE, false},
        {PLAY, STATE_PLAYING, true},
        {PAUSE, STATE_PAUSED, false},
        {STOP, STATE_NONE, false},     // a paused stream stops too
        {PLAY, STATE_PLAYING, true},
        {END, STATE_NONE, false},      // play mode 0 stops at the end
        {PLAY, STATE_PLAYING, true},
    };
    Config config;
    config.playMode = 0;
    StartWithTracks(config, 3);
    app->playlist.current = 1;
    int step = 0;
    for (const Step& s : steps) {
        int before = Creates();
        switch (s.action) {
        case PLAY: Command(IDM_PLAY); break;
        case PAUSE: Command(IDM_PAUSE); break;
        case STOP: Command(IDM_STOP); break;
        case END: EndTrack(); break;
        }
        SCOPED_TRACE(testing::Message() << "step " << step++ << " " << ActionName(s.action));
        EXPECT_EQ(s.state, State());
        EXPECT_EQ(s.newStream ? before + 1 : before, Creates());
        EXPECT_EQ(1, Current());
        EXPECT_EQ(bass.CurrentStream(), app->player.channel);
        EXPECT_LE(bass.OpenStreams(), 1);
        if (s.state != STATE_NONE) {
            EXPECT_EQ(1, PlayingIndex());
        }
    }
}

TEST_F(PlayerTest, ResumingShowsNoNoticeAndPlaysFromWherePaused)
{
    StartWithTracks(Config(), 2);
    Command(IDM_PLAY);
    EXPECT_EQ(L"track01.mp3 - Kiv", NoticeText());
    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    EXPECT_EQ(nullptr, app->balloon.tip);
    Command(IDM_PAUSE);
    size_t mark = Mark();
    Command(IDM_PLAY);
    std::vector<DoubleCall> calls = CallsSince(mark);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("BASS_ChannelPlay", calls[1].name);
    EXPECT_EQ((std::vector<DWORD>{app->player.channel, 0}), calls[1].words);
    EXPECT_EQ(nullptr, app->balloon.tip);
}

TEST_F(PlayerTest, StartedTrackIsAnnouncedByFileName)
{
    StartWithTracks(Config(), 0);
    const wchar_t* const paths[] = {
        L"C:\\Music\\Album\\song.mp3", L"D:\\x&y\\a & b.ogg", L"noslash.wav",
    };
    const wchar_t* const notices[] = {L"song.mp3 - Kiv", L"a & b.ogg - Kiv", L"noslash.wav - Kiv"};
    for (const wchar_t* path : paths)
        app->playlist.tracks.Push(NewTrack(path));
    for (int i = 0; i < 3; i++) {
        SendMessageW(window, WM_COMMAND, IDM_TRACKBASE + i, 0);
        EXPECT_EQ(notices[i], NoticeText());
        EXPECT_EQ(i, PlayingIndex());
    }
}

TEST_F(PlayerTest, AFileThatFailsIsNamedAndTriedAgainOnTheNextPlay)
{
    StartWithTracks(Config(), 3);
    app->playlist.current = 1;
    bass.Script(L"FailOpen", L"track02");
    Command(IDM_PLAY);
    EXPECT_EQ(L"\"track02.mp3\"の読み込みに失敗しました - Kiv", NoticeText());
    EXPECT_EQ(1, Current());
    EXPECT_EQ(0u, app->player.channel);
    EXPECT_EQ(STATE_NONE, State());

    Command(IDM_PLAY);
    EXPECT_EQ(2, Creates()) << "the same file again, no other track";
    EXPECT_EQ(1, Current());

    bass.Script(L"FailOpen", nullptr);
    Command(IDM_PLAY);
    EXPECT_EQ(L"track02.mp3 - Kiv", NoticeText());
    EXPECT_EQ(1, PlayingIndex());
}

// At the end of a track the one that does not open is skipped; its notice shows until the
// next one is heard.
TEST_F(PlayerTest, AFailureAtTheEndOfATrackIsNamedAndSkipped)
{
    bass.Script(L"PositionSyncs", L"1");
    StartWithTracks(Config(), 3);  // play mode 1
    Command(IDM_PLAY);
    bass.Script(L"FailOpen", L"track02");
    EndTrack();
    EXPECT_EQ(2, Current());
    EXPECT_EQ(2, PlayingIndex());
    EXPECT_EQ(STATE_PLAYING, State());
    EXPECT_EQ(L"\"track02.mp3\"の読み込みに失敗しました - Kiv", NoticeText());
    bass.HearStart();
    Pump();
    EXPECT_EQ(L"track03.mp3 - Kiv", NoticeText());
}

// A track started at the end of the one before may be queued behind that one's last buffers:
// with a library that has position syncs, it is announced when its start is heard, and until
// then Next and Previous go from the track still heard.
TEST_F(PlayerTest, ATrackFollowingAnotherIsAnnouncedWhenHeardAndNextGoesFromTheOneStillHeard)
{
    bass.Script(L"PositionSyncs", L"1");
    StartWithTracks(Config(), 4);  // play mode 1
    Command(IDM_PLAY);
    EXPECT_EQ(L"track01.mp3 - Kiv", NoticeText()) << "started by hand: at once";
    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    EndTrack();
    EXPECT_EQ(1, PlayingIndex());
    EXPECT_EQ(nullptr, app->balloon.tip) << "queued, not yet heard";
    bass.HearStart();
    Pump();
    EXPECT_EQ(L"track02.mp3 - Kiv", NoticeText());

    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    EndTrack();  // track03 queued behind track02's last buffers
    Command(IDM_NEXT);
    EXPECT_EQ(2, Current()) << "the next of track02, which is still heard";
    EXPECT_EQ(2, PlayingIndex());
    EXPECT_EQ(L"track03.mp3 - Kiv", NoticeText()) << "started by hand: at once";

    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    EndTrack();  // track04 queued behind track03's
    Command(IDM_PREV);
    EXPECT_EQ(1, Current()) << "the one before track03";
    EXPECT_EQ(L"track02.mp3 - Kiv", NoticeText());
}

// A library of the same exports whose start sync never comes (its position already past 0, say):
// the start sync is set before the play, and 1 s after the play the track counts as heard all
// the same: it is announced, and Next goes on from it.
TEST_F(PlayerTest, ATrackWhoseStartSyncNeverComesIsAnnouncedAndNextGoesOnFromIt)
{
    bass.Script(L"PositionSyncs", L"1");  // taken, and never called: no HearStart
    StartWithTracks(Config(), 3);         // play mode 1
    Command(IDM_PLAY);
    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    size_t mark = Mark();
    EndTrack();  // track02 queued behind track01's last buffers
    ASSERT_EQ(1, PlayingIndex());
    EXPECT_EQ(nullptr, app->balloon.tip) << "queued, not yet heard";
    std::vector<DoubleCall> calls = CallsSince(mark);
    int startSyncAt = -1, playAt = -1;
    for (size_t i = 0; i < calls.size(); i++) {
        if (calls[i].name == "BASS_ChannelSetSync" && calls[i].words.size() > 1 && calls[i].words[1] == 0x80000000)
            startSyncAt = (int)i;
        if (calls[i].name == "BASS_ChannelPlay" && playAt == -1)
            playAt = (int)i;
    }
    ASSERT_NE(-1, startSyncAt);
    EXPECT_LT(startSyncAt, playAt) << "the start sync is set before the play";

    // The timer of the main window, waited for as the player's message loop would.
    DWORD start = GetTickCount();
    while (app->balloon.tip == nullptr && GetTickCount() - start < 10000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    EXPECT_EQ(L"track02.mp3 - Kiv", NoticeText());
    Command(IDM_NEXT);
    EXPECT_EQ(2, Current()) << "on from track02, which was heard";
    EXPECT_EQ(2, PlayingIndex());
}

TEST_F(PlayerTest, NoCurrentTrackFreesTheStreamSilently)
{
    StartWithTracks(Config(), 2);
    Command(IDM_PLAY);
    SendMessageW(window, WM_TIMER, IDT_BALLOON, 0);
    app->playlist.current = 5;
    app->player.PlayCurrent();
    EXPECT_EQ(STATE_NONE, State());
    EXPECT_EQ(0u, app->player.channel);
    EXPECT_EQ(nullptr, app->balloon.tip);
}

// An end notice still queued when a command frees or replaces its stream
// belongs to a stream that is gone: it must not move on.
TEST_F(PlayerTest, AStaleEndNoticeIsDropped)
{
    struct Case {
        const char* what;
        WPARAM command;
        int current;   // afterwards
        int state;
    };
    const Case cases[] = {
        {"Next", IDM_NEXT, 1, STATE_PLAYING},
        {"Play", IDM_PLAY, 0, STATE_PLAYING},
        {"track 3", IDM_TRACKBASE + 2, 2, STATE_PLAYING},
        {"Stop", IDM_STOP, 0, STATE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bass.Reset();
        StartWithTracks(Config(), 4);  // play mode 1: an end notice would move on
        Command(IDM_PLAY);
        bass.EndStream();  // the notice is posted, not yet handled
        SendMessageW(window, WM_COMMAND, c.command, 0);
        int creates = Creates();
        Pump();
        EXPECT_EQ(c.current, Current());
        EXPECT_EQ(c.state, State());
        EXPECT_EQ(creates, Creates());
        if (c.state != STATE_NONE) {
            EXPECT_EQ(c.current, PlayingIndex());
        }
        Stop();
    }
}

TEST_F(PlayerTest, AnEndNoticeWithAForeignSyncHandleIsDropped)
{
    StartWithTracks(Config(), 3);
    Command(IDM_PLAY);
    const WPARAM foreign[] = {0, app->player.sync + 1, app->player.channel};
    for (WPARAM sync : foreign) {
        EXPECT_EQ(0, SendMessageW(window, WM_TRACKEND, sync, 0));
        EXPECT_EQ(0, Current());
        EXPECT_EQ(0, PlayingIndex());
    }
}

}  // namespace

// A library without the position exports (the double has none): the player's position
// requests answer 0 while a track plays, and the seeks change nothing.
TEST_F(PlayerTest, PositionRequestsAnswerZeroWhenTheLibraryCannotTell)
{
    StartWithTracks(Config(), 2);
    const UINT requests[][2] = {{HOST_GETPOSITION, 0}, {HOST_GETLENGTH, 0}, {HOST_SETPOSITION, 1000},
                                {HOST_SETPOSITION, (UINT)-5000}};
    for (const auto& r : requests)
        EXPECT_EQ(0, SendMessageW(window, r[0], r[1], 0)) << std::hex << r[0] << " with nothing playing";
    Command(IDM_PLAY);
    size_t mark = Mark();
    for (const auto& r : requests)
        EXPECT_EQ(0, SendMessageW(window, r[0], r[1], 0)) << std::hex << r[0];
    EXPECT_TRUE(CallsSince(mark).empty());
    EXPECT_EQ(STATE_PLAYING, State());
    EXPECT_EQ(0, PlayingIndex());
}
