// Next, Previous and the end of a track in play modes 0, 1 and 2.
#include "playback/PlayerFixture.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "playback/ShuffleRandom.h"
#include <algorithm>

namespace {

enum Action { NEXT, PREV, PLAY, PAUSE, STOP, END };

const char* ActionName(Action action)
{
    static const char* const names[] = {"Next", "Previous", "Play", "Pause", "Stop", "End"};
    return names[action];
}

struct Step {
    Action action;
    int current;  // Playlist::current afterwards
    int playing;  // index of the track heard afterwards, -1 for none
    int state;
};

class NavigationTest : public PlayerFixture {
protected:
    void Do(Action action)
    {
        switch (action) {
        case NEXT: Command(IDM_NEXT); break;
        case PREV: Command(IDM_PREV); break;
        case PLAY: Command(IDM_PLAY); break;
        case PAUSE: Command(IDM_PAUSE); break;
        case STOP: Command(IDM_STOP); break;
        case END: EndTrack(); break;
        }
    }
    void Run(const Step* steps, int count)
    {
        for (int i = 0; i < count; i++) {
            const Step& s = steps[i];
            Do(s.action);
            SCOPED_TRACE(testing::Message() << "step " << i << " " << ActionName(s.action));
            EXPECT_EQ(s.current, Current());
            EXPECT_EQ(s.playing, PlayingIndex());
            EXPECT_EQ(s.state, State());
            EXPECT_LE(bass.OpenStreams(), 1);
        }
    }
    // Play mode 2 on a generator seeded from 2024-05-17 13:42:07.345, after
    // which a queue of 0, 1, 2, 3 is shuffled into 3, 0, 2, 1.
    void StartShuffle(int tracks)
    {
        Config config;
        config.playMode = 2;
        StartWithTracks(config, tracks);
        SYSTEMTIME time = {2024, 5, 5, 17, 13, 42, 7, 345};
        ShuffleRandom::SeedFrom(time);
    }
    std::vector<int> HistoryIds() const
    {
        std::vector<int> ids;
        for (int i = 0; i < app->history.count; i++)
            ids.push_back(app->history.At(i));
        return ids;
    }
    std::vector<int> Queue() const
    {
        std::vector<int> entries;
        for (int i = 0; i < app->shuffle.entries.count; i++)
            entries.push_back(app->shuffle.entries.At(i));
        return entries;
    }
};

TEST_F(NavigationTest, PlayMode1WrapsAroundAndMovesOnAtTheEnd)
{
    const Step steps[] = {
        {PREV, 3, 3, STATE_PLAYING},   // before the first, the last
        {NEXT, 0, 0, STATE_PLAYING},   // after the last, the first
        {NEXT, 1, 1, STATE_PLAYING},
        {END, 2, 2, STATE_PLAYING},
        {PAUSE, 2, 2, STATE_PAUSED},
        {NEXT, 3, 2, STATE_PLAYING},   // the paused track goes on, the index moves
        {END, 0, 0, STATE_PLAYING},    // and its end starts from the moved index
        {PREV, 3, 3, STATE_PLAYING},
        {STOP, 3, -1, STATE_NONE},
        {NEXT, 0, 0, STATE_PLAYING},
    };
    StartWithTracks(Config(), 4);
    Run(steps, sizeof steps / sizeof steps[0]);
    EXPECT_EQ(0, app->history.count);
    EXPECT_EQ(0, app->shuffle.entries.count);
}

TEST_F(NavigationTest, PlayMode0StopsAtTheEndButStillWraps)
{
    const Step steps[] = {
        {PLAY, 0, 0, STATE_PLAYING},
        {END, 0, -1, STATE_NONE},      // playback stops on the finished track
        {PLAY, 0, 0, STATE_PLAYING},
        {NEXT, 1, 1, STATE_PLAYING},
        {PREV, 0, 0, STATE_PLAYING},
        {PREV, 2, 2, STATE_PLAYING},
        {END, 2, -1, STATE_NONE},
        {NEXT, 0, 0, STATE_PLAYING},
    };
    Config config;
    config.playMode = 0;
    StartWithTracks(config, 3);
    Run(steps, sizeof steps / sizeof steps[0]);
}

TEST_F(NavigationTest, WithNoCurrentTrackNextTakesTheFirstAndPreviousTheLast)
{
    for (int mode = 0; mode < 2; mode++) {
        for (Action action : {NEXT, PREV}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " " << ActionName(action));
            bass.Reset();
            Config config;
            config.playMode = mode;
            StartWithTracks(config, 5);
            app->playlist.current = -1;
            Do(action);
            int expected = action == NEXT ? 0 : 4;
            EXPECT_EQ(expected, Current());
            EXPECT_EQ(expected, PlayingIndex());
            Stop();
        }
    }
}

TEST_F(NavigationTest, AnEmptyPlaylistIgnoresEveryCommand)
{
    for (int mode = 0; mode <= 2; mode++) {
        bass.Reset();
        Config config;
        config.playMode = mode;
        Start(config);
        for (Action action : {NEXT, PREV, PLAY}) {
            Do(action);
            EXPECT_EQ(-1, Current()) << mode;
        }
        EXPECT_EQ(0, Creates()) << mode;
        EXPECT_TRUE(bass.Calls("BASS_Init").empty()) << mode << ": nothing even loads the library";
        Stop();
    }
}

TEST_F(NavigationTest, ShuffleDrawsTheSeededOrderAndRemembersWhatWasLeft)
{
    StartShuffle(4);
    const int order[] = {1, 2, 0, 3};
    for (int i = 0; i < 4; i++) {
        Do(NEXT);
        EXPECT_EQ(order[i], Current());
        EXPECT_EQ(order[i], PlayingIndex());
        EXPECT_EQ(3 - i, app->shuffle.entries.count);
    }
    EXPECT_EQ((std::vector<int>{TrackId(1), TrackId(2), TrackId(0)}), HistoryIds());
}

// Every refill holds every track: the last one of the list is drawn as well.
TEST_F(NavigationTest, EveryRefillPassesThroughEveryTrackOnce)
{
    for (int tracks : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(testing::Message() << tracks << " tracks");
        bass.Reset();
        StartShuffle(tracks);
        for (int round = 0; round < 3; round++) {
            std::vector<int> drawn;
            for (int i = 0; i < tracks; i++) {
                // Alternate Next and the end of a track: both draw from the queue.
                if (i % 2 == 0 || State() == STATE_NONE)
                    Do(NEXT);
                else
                    Do(END);
                drawn.push_back(Current());
                EXPECT_EQ(Current(), PlayingIndex());
            }
            std::sort(drawn.begin(), drawn.end());
            std::vector<int> all;
            for (int i = 0; i < tracks; i++)
                all.push_back(i);
            EXPECT_EQ(all, drawn) << "round " << round;
        }
        Stop();
    }
}

// The track drawn at the end of another may still be queued behind that one's last buffers.
// Until it is heard, the listener is on the track before: Next plays the drawn track at once,
// without drawing again, and Previous goes to the track before the one still heard, with both
// the drawn track and the heard one back in the queue.
TEST_F(NavigationTest, ShuffleGoesFromTheTrackStillHeardWhileTheNextIsQueued)
{
    bass.Script(L"PositionSyncs", L"1");
    StartShuffle(4);  // draws 1, 2, 0, 3
    Do(NEXT);         // 1, by hand: heard at once
    Do(END);          // 2 drawn and queued behind 1
    Do(NEXT);
    EXPECT_EQ(2, Current());
    EXPECT_EQ(2, PlayingIndex());
    EXPECT_EQ((std::vector<int>{TrackId(1)}), HistoryIds()) << "2 was never left";
    EXPECT_EQ((std::vector<int>{3, 0}), Queue()) << "0 and 3 still to draw";
    Stop();

    bass.Reset();
    bass.Script(L"PositionSyncs", L"1");
    StartShuffle(4);
    Do(NEXT);  // 1
    Do(END);   // 2 queued
    bass.HearStart();
    Pump();    // 2 heard
    Do(END);   // 0 queued behind 2
    ASSERT_EQ(0, Current());
    Do(PREV);
    EXPECT_EQ(1, Current()) << "the one before 2, which is still heard";
    EXPECT_EQ(1, PlayingIndex());
    EXPECT_TRUE(HistoryIds().empty());
    std::vector<int> queue = Queue();
    std::sort(queue.begin(), queue.end());
    EXPECT_EQ((std::vector<int>{0, 2, 3}), queue);
}

TEST_F(NavigationTest, PreviousWalksBackThroughThreeEndedTracksThenActsAsNext)
{
    StartShuffle(4);
    Do(NEXT);  // 1
    Do(END);   // 2
    Do(END);   // 0
    Do(END);   // 3
    ASSERT_EQ(3, Current());
    ASSERT_EQ((std::vector<int>{TrackId(1), TrackId(2), TrackId(0)}), HistoryIds());
    ASSERT_TRUE(Queue().empty());

    const int back[] = {0, 2, 1};
    for (int i = 0; i < 3; i++) {
        int left = Current();
        Do(PREV);
        EXPECT_EQ(back[i], Current());
        EXPECT_EQ(back[i], PlayingIndex());
        EXPECT_EQ(2 - i, app->history.count);
        std::vector<int> queue = Queue();
        EXPECT_EQ(1, std::count(queue.begin(), queue.end(), left)) << "the track left goes back once";
    }
    EXPECT_EQ(3u, Queue().size());

    Do(PREV);  // the history is empty: a draw, as Next
    EXPECT_EQ(0, app->history.count) << "the freed stream is not recorded";
    EXPECT_EQ(2u, Queue().size());
    EXPECT_NE(1, Current());
    EXPECT_EQ(Current(), PlayingIndex());
}

TEST_F(NavigationTest, PreviousWithAnEmptyHistoryActsAsNext)
{
    StartShuffle(4);
    Do(PREV);
    EXPECT_EQ(1, Current()) << "the first draw of the seeded queue";
    EXPECT_EQ(1, PlayingIndex());
    EXPECT_EQ(0, app->history.count);
}

TEST_F(NavigationTest, StopThenNextLeavesTheStoppedTrackOutOfTheHistory)
{
    StartShuffle(4);
    Do(NEXT);  // 1
    Do(NEXT);  // 2, history 1
    Do(STOP);
    Do(NEXT);  // 0: the stopped 2 is not recorded
    EXPECT_EQ(0, Current());
    EXPECT_EQ(std::vector<int>{TrackId(1)}, HistoryIds());
    Do(PREV);
    EXPECT_EQ(1, Current());
    EXPECT_EQ(1, PlayingIndex());
}

TEST_F(NavigationTest, PauseThenNextRecordsThePausedTrackAndStartsTheNextFresh)
{
    StartShuffle(4);
    Do(NEXT);  // 1
    Do(PAUSE);
    size_t mark = Mark();
    Do(NEXT);
    EXPECT_EQ(2, Current());
    EXPECT_EQ(2, PlayingIndex());
    EXPECT_EQ(STATE_PLAYING, State());
    EXPECT_EQ(std::vector<int>{TrackId(1)}, HistoryIds());
    std::vector<DoubleCall> plays;
    for (const DoubleCall& call : CallsSince(mark)) {
        if (call.name == "BASS_ChannelPlay")
            plays.push_back(call);
    }
    ASSERT_EQ(1u, plays.size());
    EXPECT_EQ(1u, plays[0].words[1]) << "from its beginning";
}

TEST_F(NavigationTest, AHistoryIdThatNoLongerExistsRefillsAndDraws)
{
    StartShuffle(5);
    Do(NEXT);
    Do(NEXT);
    app->history.Push(nextTrackId + 100);
    Do(PREV);
    EXPECT_EQ(0, app->history.count);
    EXPECT_EQ(4, app->shuffle.entries.count) << "a fresh queue of 5, one drawn";
    EXPECT_EQ(Current(), PlayingIndex());
    std::vector<int> queue = Queue();
    queue.push_back(Current());
    std::sort(queue.begin(), queue.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), queue);
}

TEST_F(NavigationTest, TracksInsertedLaterEnterTheQueueWithTheNextRefill)
{
    StartShuffle(3);
    Do(NEXT);
    ASSERT_EQ(2, app->shuffle.entries.count);
    for (int i = 0; i < 2; i++)
        app->playlist.PlaceTrack(NewTrack(TrackPath(10 + i).c_str()), 0);
    for (int i = 0; i < 2; i++) {
        Do(NEXT);
        EXPECT_LT(Current(), 3) << "an old entry names whatever stands at its index now";
        EXPECT_EQ(Current(), PlayingIndex());
    }
    std::vector<int> drawn;
    for (int i = 0; i < 5; i++) {
        Do(NEXT);
        drawn.push_back(Current());
    }
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), drawn);
}

TEST_F(NavigationTest, InsertedFilesMoveTheCurrentIndexAndTheQueueWithTheirTracks)
{
    StartShuffle(5);
    Do(NEXT);
    Do(NEXT);
    ASSERT_EQ(3, app->shuffle.entries.count);
    std::vector<std::wstring> queued;
    for (int index : Queue())
        queued.push_back(app->playlist.TrackAt(index)->path);
    std::wstring playing = app->playlist.TrackAt(Current())->path;
    std::vector<int> history = HistoryIds();

    // Two real files put in at the front, where every index lies behind them.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring added = std::wstring(folder) + L"kiv-nav-insert\\";
    CreateDirectoryW(added.c_str(), nullptr);
    for (const wchar_t* name : {L"x.mp3", L"y.mp3"}) {
        HANDLE file = CreateFileW((added + name).c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
        CloseHandle(file);
    }
    EXPECT_EQ(2, app->playlist.InsertFolder(0, added.c_str()));
    EXPECT_EQ(playing, app->playlist.TrackAt(Current())->path);
    EXPECT_EQ(history, HistoryIds()) << "the history keeps ids";
    std::vector<std::wstring> stillQueued;
    for (int index : Queue())
        stillQueued.push_back(app->playlist.TrackAt(index)->path);
    EXPECT_EQ(queued, stillQueued);

    // The draws give the tracks that were queued, in their order.
    for (int i = 0; i < 3; i++) {
        Do(NEXT);
        EXPECT_EQ(queued[queued.size() - 1 - i], app->playlist.TrackAt(Current())->path) << i;
        EXPECT_EQ(Current(), PlayingIndex());
    }
    for (const wchar_t* name : {L"x.mp3", L"y.mp3"})
        DeleteFileW((added + name).c_str());
    RemoveDirectoryW(added.c_str());
}

TEST_F(NavigationTest, PlayInShuffleModePlaysTheCurrentTrackOrDrawsOne)
{
    StartShuffle(4);
    app->playlist.current = 2;
    Do(PLAY);
    EXPECT_EQ(2, Current());
    EXPECT_EQ(2, PlayingIndex());
    EXPECT_EQ(0, app->shuffle.entries.count) << "nothing drawn";
    Stop();

    bass.Reset();
    StartShuffle(4);
    app->playlist.current = -1;
    Do(PLAY);
    EXPECT_EQ(1, Current()) << "drawn as Next draws";
    EXPECT_EQ(1, PlayingIndex());
    EXPECT_EQ(3, app->shuffle.entries.count);
}

TEST_F(NavigationTest, ShuffleQueueStaysEmptyUntilTheFirstDraw)
{
    StartShuffle(4);
    EXPECT_EQ(0, app->shuffle.entries.count);
    Do(PLAY);  // the current track: no draw
    Do(STOP);
    EXPECT_EQ(0, app->shuffle.entries.count);
}

// The paths the player tried to open since mark, by index into the playlist.
static std::vector<int> OpenedIndices(const std::vector<DoubleCall>& calls)
{
    std::vector<int> indices;
    for (const DoubleCall& call : calls) {
        if (call.name != "BASS_StreamCreateFile")
            continue;
        // C:\Music\trackNN.mp3
        size_t at = call.text.find(L"track");
        indices.push_back(at == std::wstring::npos ? -1 : _wtoi(call.text.c_str() + at + 5) - 1);
    }
    return indices;
}

// Next, Previous and the end of a track skip the tracks that do not open, in the order of
// the play mode; the end of a track in play mode 0 still only stops.
TEST_F(NavigationTest, TracksThatDoNotOpenAreSkippedInTheOrderOfThePlayMode)
{
    struct Case {
        int mode;
        Action action;
        int from;
        const wchar_t* failing;
        std::vector<int> tried;  // indices opened, in order
        int current;
        int playing;
    };
    const Case cases[] = {
        {1, END, 0, L"track02|track03", {1, 2, 3}, 3, 3},
        {1, NEXT, 0, L"track02|track03", {1, 2, 3}, 3, 3},
        {1, PREV, 3, L"track02|track03", {2, 1, 0}, 0, 0},
        {1, NEXT, 4, L"track01", {0, 1}, 1, 1},            // over the wrap-around
        {1, PREV, 0, L"track05|track04", {4, 3, 2}, 2, 2},  // and back over it
        {1, END, 0, L"track02|track03|track04|track05", {1, 2, 3, 4, 0}, 0, 0},  // the finished one again
        {0, NEXT, 0, L"track02", {1, 2}, 2, 2},
        {0, PREV, 2, L"track02", {1, 0}, 0, 0},
        {0, END, 0, L"track02", {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << ActionName(c.action) << " from " << c.from
                                        << " failing " << testing::PrintToString(std::wstring(c.failing)));
        bass.Reset();
        Config config;
        config.playMode = c.mode;
        StartWithTracks(config, 5);
        app->playlist.current = c.from;
        Do(PLAY);
        bass.Script(L"FailOpen", c.failing);
        size_t mark = Mark();
        Do(c.action);
        EXPECT_EQ(c.tried, OpenedIndices(CallsSince(mark)));
        // After the end a free that names no stream is the end's own only once; more would
        // be a Stop that cuts the ended track's last buffers.
        int freesOfNone = 0;
        for (const DoubleCall& call : CallsSince(mark))
            freesOfNone += call.name == "BASS_StreamFree" && call.words[0] == 0;
        EXPECT_LE(freesOfNone, 1);
        EXPECT_EQ(c.current, Current());
        EXPECT_EQ(c.playing, PlayingIndex());
        EXPECT_LE(bass.OpenStreams(), 1);
        Stop();
    }
}

// When no track of the list opens, one round tries each once and playback stops there, with
// the notice of the first that failed.
TEST_F(NavigationTest, ARoundInWhichNothingOpensStops)
{
    for (int mode = 0; mode <= 2; mode++) {
        for (Action action : {NEXT, PREV, END}) {
            if (mode == 0 && action == END)
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << " " << ActionName(action));
            bass.Reset();
            Config config;
            config.playMode = mode;
            StartWithTracks(config, 6);
            app->playlist.current = 2;
            Do(PLAY);
            if (mode == 2) {
                Do(NEXT);  // something in the history for Previous
                Do(NEXT);
            }
            bass.Script(L"FailOpen", L"track");
            size_t mark = Mark();
            Do(action);
            std::vector<int> tried = OpenedIndices(CallsSince(mark));
            std::vector<int> distinct = tried;
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), distinct) << "every track tried";
            if (mode < 2)
                EXPECT_EQ(6u, tried.size()) << "each once";
            else
                EXPECT_LE(tried.size(), 14u) << "the history, the rest of the queue and one refill at most";
            EXPECT_EQ(STATE_NONE, State());
            EXPECT_EQ(0u, app->player.channel);
            wchar_t first[64];
            wsprintfW(first, L"\"track%02d.mp3\"の読み込みに失敗しました - Kiv", tried.empty() ? 0 : tried[0] + 1);
            EXPECT_EQ(first, NoticeText());
            for (int id : HistoryIds())
                EXPECT_NE(-1, app->playlist.IndexOfId(id));
            Stop();
        }
    }
}

// In shuffle mode every draw that fails is followed by another; the history keeps only the
// tracks that played.
TEST_F(NavigationTest, ShuffleSkipsTracksThatDoNotOpenAndKeepsThemOutOfTheHistory)
{
    StartShuffle(8);
    bass.Script(L"FailOpen", L"track02|track04|track05|track07");
    const std::vector<int> good = {0, 2, 5, 7};
    std::vector<int> heard;
    for (int i = 0; i < 12; i++) {
        Do(i % 3 == 2 ? END : NEXT);
        ASSERT_NE(-1, PlayingIndex()) << "turn " << i;
        EXPECT_EQ(Current(), PlayingIndex());
        EXPECT_NE(good.end(), std::find(good.begin(), good.end(), Current()));
        heard.push_back(Current());
    }
    for (int id : HistoryIds()) {
        int index = app->playlist.IndexOfId(id);
        EXPECT_NE(good.end(), std::find(good.begin(), good.end(), index)) << "only played tracks";
    }
    std::sort(heard.begin(), heard.end());
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    EXPECT_EQ(good, heard);

    // Previous over a track that no longer opens goes on back through the history.
    Stop();
    bass.Reset();
    StartShuffle(8);
    Do(NEXT);
    int first = Current();
    Do(NEXT);
    int second = Current();
    Do(NEXT);
    wchar_t name[16];
    wsprintfW(name, L"track%02d", second + 1);
    bass.Script(L"FailOpen", name);
    Do(PREV);
    EXPECT_EQ(first, Current());
    EXPECT_EQ(first, PlayingIndex());
}

// A long run of missing files is walked through, not looped over: 10,000 in a row between
// two that open.
TEST_F(NavigationTest, TenThousandMissingTracksInARowAreSkippedOnce)
{
    Config config;
    StartWithTracks(config, 10002);
    Do(PLAY);
    bass.Script(L"FailOpen", L"missing");
    for (int i = 1; i <= 10000; i++) {
        Track* track = app->playlist.TrackAt(i);
        FreeString(track->path);
        wchar_t path[64];
        wsprintfW(path, L"C:\\Music\\missing%05d.mp3", i);
        track->path = DuplicateString(path);
    }
    size_t mark = Mark();
    Do(END);
    EXPECT_EQ(10001, Current());
    EXPECT_EQ(10001, PlayingIndex());
    EXPECT_EQ(10001, (int)OpenedIndices(CallsSince(mark)).size());
}

}  // namespace
