// Removing and moving tracks while the player plays them: the current track
// follows its track, a removed current track plays to its end and hands over
// to the one that followed it, and the shuffle queue and the history keep
// naming the tracks they meant, in every play mode.
#include "playback/PlayerFixture.h"
#include "app/Messages.h"
#include "playback/ShuffleRandom.h"
#include "playback/TrackEdits.h"
#include "app/PathText.h"
#include <string.h>
#include <algorithm>
#include <set>

namespace {

class EditTest : public PlayerFixture {
protected:
    void StartMode(int mode, int tracks)
    {
        Config config;
        config.playMode = mode;
        StartWithTracks(config, tracks);
        SYSTEMTIME time = {2024, 5, 5, 17, 13, 42, 7, 345};
        ShuffleRandom::SeedFrom(time);
    }
    // Removes the tracks at the given indices; the number removed, -1 if refused.
    int Remove(std::vector<int> indices)
    {
        int kept = 0;
        int* order = app->playlist.OrderWithout(indices.data(), (int)indices.size(), &kept);
        if (!order)
            return -1;
        int removed = ApplyTrackOrder(order, kept);
        FreeInts(order);
        Pump();
        return removed;
    }
    bool Move(std::vector<int> indices, int position)
    {
        int* order = app->playlist.OrderMoving(indices.data(), (int)indices.size(), position);
        if (!order)
            return false;
        int removed = ApplyTrackOrder(order, app->playlist.Count());
        FreeInts(order);
        return removed == 0;
    }
    // The track names in list order: "01" for C:\Music\track01.mp3.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < app->playlist.Count(); i++)
            names.push_back(NameOf(app->playlist.TrackAt(i)->path));
        return names;
    }
    static std::wstring NameOf(const std::wstring& path) { return path.substr(path.size() - 6, 2); }
    std::wstring CurrentName() const
    {
        Track* track = app->playlist.TrackAt(Current());
        return track ? NameOf(track->path) : L"-";
    }
    // What the double plays, "-" for nothing.
    std::wstring Heard() const
    {
        std::wstring path;
        return bass.Current(&path) == STATE_NONE ? L"-" : NameOf(path);
    }
    std::multiset<std::wstring> QueueNames() const
    {
        std::multiset<std::wstring> names;
        for (int i = 0; i < app->shuffle.entries.count; i++) {
            Track* track = app->playlist.TrackAt(app->shuffle.entries.At(i));
            names.insert(track ? NameOf(track->path) : L"?");
        }
        return names;
    }
    std::vector<std::wstring> HistoryNames() const
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < app->history.count; i++) {
            Track* track = app->playlist.TrackAt(app->playlist.IndexOfId(app->history.At(i)));
            names.push_back(track ? NameOf(track->path) : L"?");
        }
        return names;
    }
};

// Tracks 01 to 05, 03 playing; 01 and 03 removed. 04, which followed 03, is
// current at once, 03 plays on, and its end goes by the play mode.
TEST_F(EditTest, RemovingThePlayingTrackLetsItEndAndHandsOverToTheOneThatFollowed)
{
    struct Case {
        int mode;
        const wchar_t* heardAfterEnd;
        const wchar_t* currentAfterEnd;
    } const cases[] = {
        {0, L"-", L"04"},   // stops; 04 stays current for the next Play
        {1, L"04", L"04"},  // plays the track that followed, not the one after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        bass.Reset();
        StartMode(c.mode, 5);
        app->playlist.current = 2;
        Command(IDM_PLAY);
        ASSERT_EQ(L"03", Heard());
        app->playlist.modified = false;
        EXPECT_EQ(2, Remove({0, 2}));
        EXPECT_EQ((std::vector<std::wstring>{L"02", L"04", L"05"}), Names());
        EXPECT_EQ(1, Current());
        EXPECT_EQ(L"03", Heard()) << "the removed track plays on";
        EXPECT_EQ(STATE_PLAYING, State());
        EXPECT_TRUE(app->playlist.modified);
        EndTrack();
        EXPECT_EQ(c.heardAfterEnd, Heard());
        EXPECT_EQ(c.currentAfterEnd, CurrentName());
        if (c.mode == 1) {
            EndTrack();  // from then on the list order as usual
            EXPECT_EQ(L"05", Heard());
        }
        Stop();
    }
}

TEST_F(EditTest, NextAndPreviousGoFromTheTrackThatFollowedTheRemovedOne)
{
    for (int mode : {0, 1}) {
        for (UINT command : {IDM_NEXT, IDM_PREV}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " command " << command);
            bass.Reset();
            StartMode(mode, 5);
            app->playlist.current = 2;
            Command(IDM_PLAY);
            Remove({2});  // 01 02 04 05, 04 current
            Command(command);
            EXPECT_EQ(command == IDM_NEXT ? L"05" : L"02", Heard());
            EXPECT_EQ(command == IDM_NEXT ? L"05" : L"02", CurrentName());
            Stop();
        }
    }
}

TEST_F(EditTest, RemovingTheLastTrackWhilePlayingLeavesNoCurrentAndNothingAfterItsEnd)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        bass.Reset();
        StartMode(mode, 3);
        app->playlist.current = 2;
        Command(IDM_PLAY);
        Remove({2});
        EXPECT_EQ(-1, Current());
        EXPECT_EQ(L"03", Heard());
        EndTrack();
        EXPECT_EQ(L"-", Heard());
        EXPECT_EQ(-1, Current());
        Stop();
    }
}

TEST_F(EditTest, RemovingEveryTrackLetsTheStreamEndAndThenNothingPlays)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        bass.Reset();
        StartMode(mode, 4);
        Command(IDM_NEXT);
        Command(IDM_NEXT);
        std::wstring playing = Heard();
        ASSERT_NE(L"-", playing);
        EXPECT_EQ(4, Remove({0, 1, 2, 3}));
        EXPECT_EQ(0, app->playlist.Count());
        EXPECT_EQ(-1, Current());
        EXPECT_EQ(0, app->shuffle.entries.count);
        EXPECT_EQ(0, app->history.count);
        EXPECT_EQ(playing, Heard());
        EndTrack();
        EXPECT_EQ(L"-", Heard());
        EXPECT_EQ(-1, Current());
        for (UINT command : {IDM_NEXT, IDM_PREV, IDM_PLAY})
            Command(command);
        EXPECT_EQ(L"-", Heard());
        EXPECT_EQ(0, bass.OpenStreams()) << "no stream left open";
        Stop();
    }
}

TEST_F(EditTest, TracksRemovedOrMovedBeforeTheCurrentOneLeaveItOnTheSameTrack)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        bass.Reset();
        StartMode(mode, 8);
        app->playlist.current = 5;
        Command(IDM_PLAY);  // 06
        Remove({0, 3});
        EXPECT_EQ(L"06", CurrentName());
        EXPECT_EQ(3, Current());
        ASSERT_TRUE(Move({3}, 0));
        EXPECT_EQ(0, Current());
        ASSERT_TRUE(Move({0, 1}, 6));  // 06 and 02 to the end
        EXPECT_EQ((std::vector<std::wstring>{L"03", L"05", L"07", L"08", L"06", L"02"}), Names());
        EXPECT_EQ(L"06", CurrentName());
        EXPECT_EQ(L"06", Heard());
        Stop();
    }
}

// Play mode 2: the queue keeps naming the tracks still to draw, without the
// removed ones; the history forgets removed tracks and keeps moved ones.
TEST_F(EditTest, ShuffleQueueAndHistoryFollowRemovesAndMoves)
{
    StartMode(2, 8);
    for (int i = 0; i < 3; i++)
        Command(IDM_NEXT);
    std::wstring playing = Heard();
    std::vector<std::wstring> history = HistoryNames();
    ASSERT_EQ(2u, history.size());
    std::multiset<std::wstring> queue = QueueNames();
    ASSERT_EQ(5u, queue.size());

    // One queued track and one history track go; the rest move around.
    std::wstring queuedGone = *queue.begin();
    std::wstring historyGone = history[0];
    std::vector<std::wstring> names = Names();
    std::vector<int> doomed;
    for (int i = 0; i < (int)names.size(); i++)
        if (names[i] == queuedGone || names[i] == historyGone)
            doomed.push_back(i);
    ASSERT_EQ(2, Remove(doomed));
    queue.erase(queue.find(queuedGone));
    EXPECT_EQ(queue, QueueNames());
    EXPECT_EQ((std::vector<std::wstring>{history[1]}), HistoryNames());
    ASSERT_TRUE(Move({0, 2, 4}, 6));
    ASSERT_TRUE(Move({5}, 1));
    EXPECT_EQ(queue, QueueNames());
    EXPECT_EQ((std::vector<std::wstring>{history[1]}), HistoryNames());
    EXPECT_EQ(playing, CurrentName());

    // The round goes on through exactly the tracks still queued.
    std::multiset<std::wstring> drawn;
    for (size_t i = 0; i < queue.size(); i++) {
        if (i % 2)
            EndTrack();
        else
            Command(IDM_NEXT);
        drawn.insert(Heard());
        EXPECT_EQ(Heard(), CurrentName());
    }
    EXPECT_EQ(queue, drawn);
}

// Play mode 2 with the playing track removed: its end draws from the queue,
// and neither it nor the track that followed it goes into the history.
TEST_F(EditTest, ShuffleDrawsAtTheEndOfARemovedTrackAndRemembersNeitherIt)
{
    for (bool byEnd : {true, false}) {
        SCOPED_TRACE(byEnd ? "end of the track" : "Next");
        bass.Reset();
        StartMode(2, 6);
        Command(IDM_NEXT);
        Command(IDM_NEXT);
        std::vector<std::wstring> history = HistoryNames();
        std::wstring playing = Heard();
        std::multiset<std::wstring> queue = QueueNames();
        int index = Current();
        Remove({index});
        EXPECT_EQ(history, HistoryNames());
        EXPECT_EQ(queue, QueueNames());
        if (byEnd)
            EndTrack();
        else
            Command(IDM_NEXT);
        EXPECT_NE(L"-", Heard());
        EXPECT_NE(playing, Heard());
        EXPECT_EQ(1u, queue.count(Heard())) << "drawn from the queue";
        EXPECT_EQ(history, HistoryNames());
        Stop();
    }
}

TEST_F(EditTest, BadOrdersAndSetsAreRefusedAndChangeNothing)
{
    StartMode(1, 5);
    app->playlist.current = 3;
    app->playlist.modified = false;
    std::vector<std::wstring> before = Names();
    const std::vector<int> badSets[] = {{-1}, {5}, {1, 1}, {2, 1}, {0, 1, 2, 3, 4, 4}};
    for (const std::vector<int>& set : badSets) {
        int kept = 0;
        EXPECT_EQ(nullptr, app->playlist.OrderWithout(set.data(), (int)set.size(), &kept));
        EXPECT_EQ(nullptr, app->playlist.OrderMoving(set.data(), (int)set.size(), 0));
    }
    int fine[] = {1};
    EXPECT_EQ(nullptr, app->playlist.OrderMoving(fine, 1, 6));
    EXPECT_EQ(nullptr, app->playlist.OrderMoving(fine, 1, -1));
    const std::vector<int> badOrders[] = {{0, 1, 2, 3, 3}, {0, 1, 2, 3, 5}, {-1, 0, 1, 2, 3}, {4, 3, 2, 1, 0, 0}};
    for (const std::vector<int>& order : badOrders)
        EXPECT_EQ(-1, ApplyTrackOrder(order.data(), (int)order.size()));
    EXPECT_EQ(before, Names());
    EXPECT_EQ(3, Current());
    EXPECT_FALSE(app->playlist.modified);
}

// Lines of the playlist file that were kept without being loaded stand after
// the track before them: they move with it and go with it; clearing the list
// drops them all, and so does "remove missing files".
TEST_F(EditTest, KeptLinesMoveAndGoWithTheirTracks)
{
    StartMode(1, 4);
    auto keep = [](const wchar_t* text, size_t units) {
        wchar_t* kept = AllocString((int)units);
        memcpy(kept, text, units * sizeof(wchar_t));
        return kept;
    };
    app->playlist.keptHead = keep(L"H:\\head.mp3\0", 13);
    app->playlist.TrackAt(1)->kept = keep(L"X:\\after02a.mp3\0X:\\after02b.mp3\0", 33);
    app->playlist.TrackAt(3)->kept = keep(L"X:\\after04.mp3\0", 16);
    ASSERT_EQ(4, app->playlist.UnloadedCount());
    wchar_t* after02 = app->playlist.TrackAt(1)->kept;

    ASSERT_TRUE(Move({1}, 4));  // 01 03 04 02
    EXPECT_EQ(after02, app->playlist.TrackAt(3)->kept) << "moved with 02";
    EXPECT_EQ(4, app->playlist.UnloadedCount());
    EXPECT_EQ(1, Remove({2}));  // 04 goes, and the line after it
    EXPECT_EQ(3, app->playlist.UnloadedCount());
    EXPECT_EQ(3, app->playlist.DropKeptLines());
    EXPECT_EQ(0, app->playlist.UnloadedCount()) << "every kept line goes, also at the head";
    app->playlist.keptHead = keep(L"H:\\head.mp3\0", 13);
    app->playlist.TrackAt(0)->kept = keep(L"X:\\again.mp3\0", 14);
    EXPECT_EQ(3, Remove({0, 1, 2}));
    EXPECT_EQ(0, app->playlist.UnloadedCount()) << "an empty list keeps nothing";
    EXPECT_EQ(nullptr, app->playlist.keptHead);
}

}  // namespace

namespace {

// Everything an undo must give back, in comparable form: each track's path,
// id and kept lines, the lines at the head, the history and the queue.
struct ListState {
    std::vector<std::wstring> paths;
    std::vector<int> ids;
    std::vector<std::wstring> kept;
    std::wstring head;
    std::vector<int> history;
    std::vector<int> queue;  // as the ids of the tracks the entries name

    bool operator==(const ListState& other) const
    {
        return paths == other.paths && ids == other.ids && kept == other.kept && head == other.head &&
               history == other.history && queue == other.queue;
    }
    bool operator!=(const ListState& other) const { return !(*this == other); }
};

std::wstring KeptText(const wchar_t* kept)
{
    std::wstring text;
    for (const wchar_t* line = kept; line && *line; line += lstrlenW(line) + 1)
        text += std::wstring(line) + L"|";
    return text;
}

class ParkedEditTest : public EditTest {
protected:
    ListState State() const
    {
        ListState state;
        for (int i = 0; i < app->playlist.Count(); i++) {
            Track* track = app->playlist.TrackAt(i);
            state.paths.push_back(track->path);
            state.ids.push_back(track->id);
            state.kept.push_back(KeptText(track->kept));
        }
        state.head = KeptText(app->playlist.keptHead);
        for (int i = 0; i < app->history.count; i++)
            state.history.push_back(app->history.At(i));
        for (int i = 0; i < app->shuffle.entries.count; i++) {
            Track* track = app->playlist.TrackAt(app->shuffle.entries.At(i));
            state.queue.push_back(track ? track->id : -1);
        }
        return state;
    }
    static wchar_t* Keep(const wchar_t* text, size_t units)
    {
        wchar_t* kept = AllocString((int)units);
        memcpy(kept, text, units * sizeof(wchar_t));
        return kept;
    }
    // Six tracks in play mode 2, some played (history) and the rest queued,
    // with lines kept at the head and after 02 and 05.
    void StartShuffledWithKeptLines()
    {
        StartMode(2, 6);
        app->playlist.keptHead = Keep(L"H:\\head.mp3\0", 13);
        app->playlist.TrackAt(1)->kept = Keep(L"X:\\after02a.mp3\0X:\\after02b.mp3\0", 33);
        app->playlist.TrackAt(4)->kept = Keep(L"X:\\after05.mp3\0", 16);
        for (int i = 0; i < 3; i++)
            Command(IDM_NEXT);
        ASSERT_EQ(2, app->history.count);
        ASSERT_EQ(3, app->shuffle.entries.count);
    }
};

// Removing tracks (some played, some queued, some with kept lines), then
// emptying the list, then putting back each edit in turn, gives back exactly
// what each edit found: the same tracks with the same ids and kept lines, the
// head's lines, the history and the queue in their order.
TEST_F(ParkedEditTest, RemovedTracksComeBackExactlyAsTheyWere)
{
    StartShuffledWithKeptLines();
    ListState before = State();
    // A played track, a queued one and 02 with its kept lines.
    std::vector<int> doomed = {1};
    int played = app->playlist.IndexOfId(app->history.At(0));
    int queued = app->shuffle.entries.At(0);
    for (int index : {played, queued})
        if (std::find(doomed.begin(), doomed.end(), index) == doomed.end())
            doomed.push_back(index);
    std::sort(doomed.begin(), doomed.end());
    int n = (int)doomed.size();
    ASSERT_EQ(n, Remove(doomed));
    ListState removed = State();
    EXPECT_NE(before, removed);
    EXPECT_EQ(0, Remove({})) << "an order that removes nothing parks nothing";

    // Everything left goes, the head's lines with it.
    std::vector<int> rest;
    for (int i = 0; i < 6 - n; i++)
        rest.push_back(i);
    ASSERT_EQ(6 - n, Remove(rest));
    EXPECT_EQ(nullptr, app->playlist.keptHead);
    EXPECT_EQ(0, app->playlist.UnloadedCount());

    app->playlist.modified = false;
    EXPECT_EQ(6 - n, RestoreParked(6 - n, 6 - n));
    EXPECT_EQ(removed, State());
    EXPECT_TRUE(app->playlist.modified);
    EXPECT_EQ(n, RestoreParked(n, 6));
    EXPECT_EQ(before, State());
    EXPECT_EQ(0, RestoreParked(n, 6)) << "nothing is left to put back";
    Stop();
}

// A put-back that does not name the newest edit as it left the list is
// refused and changes nothing; 0, 0 lets every parked edit go.
TEST_F(ParkedEditTest, PutBacksThatDoNotMatchTheNewestEditAreRefused)
{
    StartShuffledWithKeptLines();
    ASSERT_EQ(1, Remove({4}));
    ASSERT_EQ(2, Remove({0, 1}));
    ListState state = State();
    app->playlist.modified = false;
    struct Case {
        WPARAM n;
        LPARAM listCount;
    } const bad[] = {{1, 5}, {2, 4}, {2, 6}, {3, 5}, {0, 5}, {(WPARAM)-2, 1}, {2, -1}};
    for (const Case& request : bad) {
        EXPECT_EQ(0, RestoreParked(request.n, request.listCount)) << request.n << " " << request.listCount;
        EXPECT_EQ(state, State());
    }
    EXPECT_FALSE(app->playlist.modified);
    // A track came in since: the list is no longer as the edit left it.
    app->playlist.tracks.Push(NewTrack(TrackPath(9).c_str()));
    EXPECT_EQ(0, RestoreParked(2, 5));
    EXPECT_EQ(4, app->playlist.Count());
    Stop();
}

TEST_F(ParkedEditTest, ForgettingLetsGoOfEveryParkedEdit)
{
    StartMode(1, 6);
    ASSERT_EQ(1, Remove({5}));
    ASSERT_EQ(2, Remove({0, 1}));
    EXPECT_EQ(0, RestoreParked(0, 1)) << "0 with a count is no request";
    EXPECT_EQ(3, RestoreParked(0, 0));
    EXPECT_EQ(0, RestoreParked(2, 5));
    EXPECT_EQ(0, RestoreParked(0, 0)) << "nothing left";
    EXPECT_EQ(3, app->playlist.Count());
    Stop();
}

// The last 64 edits are kept; the one before them is let go.
TEST_F(ParkedEditTest, OnlyTheLast64EditsAreKept)
{
    StartMode(1, 70);
    for (int i = 0; i < 65; i++)
        ASSERT_EQ(1, Remove({0}));
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(1, RestoreParked(1, 6 + i)) << i;
    EXPECT_EQ(0, RestoreParked(1, 70));
    EXPECT_EQ(69, app->playlist.Count());
    EXPECT_EQ(TrackPath(1), app->playlist.TrackAt(0)->path) << "the first removed stays out";
    Stop();
}

}  // namespace
