// The playlist model on real files: ids, insert positions, the current index
// and the extension filter.
#include "Scratch.h"
#include "app/PathText.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>

namespace {

// Drives a Playlist against real files made in a scratch folder. The fixture gives each TEST_F a
// fresh folder and a fresh list that accepts only .mp3; tests that go through a table of cases
// build their own list per case where leftovers would matter. Track ids come from the counter
// nextTrackId, which the tests of one process share, so ids are checked relative to one another or
// to the counter. The one absolute id is taken from a child process.
class PlaylistModel : public ::testing::Test {
protected:
    void SetUp() override { SetExtensions(list, {L".mp3"}); }

    ScratchFolder dir{L"model"};
    Playlist list;
};

TEST(PlaylistIds, FirstTrackOfARunHasIdOne)
{
    // A fresh process, since every test here makes tracks.
    ScratchFolder dir(L"first-id");
    std::wstring song = dir.File(L"song.mp3");
    // The quotes keep a scratch path with blanks in it together as one argument.
    HANDLE child = StartSelf(L"--first-track-id \"" + song + L"\"");
    ASSERT_NE(nullptr, child);
    // The exit code means something only once the child has ended; before that GetExitCodeProcess
    // gives STILL_ACTIVE. The limit of 60 seconds turns a hung child into a failed test.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, 60000));
    DWORD code = 0;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    EXPECT_EQ(1u, code);
}

TEST_F(PlaylistModel, IdsCountOnAcrossClearAndAreNeverReused)
{
    std::wstring song = dir.File(L"song.mp3");
    // nextTrackId holds the last id given out, so the next track gets one more. With 7 in it, the
    // five tracks get 8 to 12 and the one put in after Clear gets 13.
    int first = nextTrackId + 1;
    for (int i = 0; i < 5; i++)
        list.InsertFile(song.c_str(), list.Count());
    EXPECT_EQ((std::vector<int>{first, first + 1, first + 2, first + 3, first + 4}), TrackIds(list));
    EXPECT_EQ(2, list.IndexOfId(first + 2));

    list.Clear();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(-1, list.current);
    EXPECT_TRUE(list.modified);
    EXPECT_EQ(-1, list.IndexOfId(first));

    list.InsertFile(song.c_str(), 0);
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(first + 5, list.TrackAt(0)->id);
    EXPECT_EQ(0, list.IndexOfId(first + 5));
}

TEST_F(PlaylistModel, RefusedFilesTakeNoId)
{
    std::wstring song = dir.File(L"song.mp3");
    std::wstring text = dir.File(L"notes.txt");
    list.InsertFile(song.c_str(), 0);
    list.InsertFile(text.c_str(), 0);
    list.InsertFile(dir.At(L"missing.mp3").c_str(), 0);
    list.InsertFile(song.c_str(), 0);
    ASSERT_EQ(2, list.Count());
    // Both songs went in at 0, so the later one stands first. Its id is just one higher, although
    // two files were refused between them.
    EXPECT_EQ(list.TrackAt(1)->id + 1, list.TrackAt(0)->id);
    EXPECT_EQ(song, list.TrackAt(0)->path);
}

TEST_F(PlaylistModel, InsertPositions)
{
    std::wstring a = dir.File(L"a.mp3"), b = dir.File(L"b.mp3"), c = dir.File(L"c.mp3");
    std::wstring x = dir.File(L"x.mp3");
    struct Case {
        int position;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {0, {x, a, b, c}},
        {1, {a, x, b, c}},
        {3, {a, b, c, x}},   // the track count: appends
        {-1, {a, b, c}},     // refused, modified untouched
        {4, {a, b, c}},
    };
    for (const Case& c0 : cases) {
        Playlist one;
        SetExtensions(one, {L".mp3"});
        for (const std::wstring& path : {a, b, c})
            one.InsertFile(path.c_str(), one.Count());
        // Filling the list marks it changed, so the flag is reset here to show only what the
        // insert under test does.
        one.modified = false;
        one.current = 1;
        one.InsertFile(x.c_str(), c0.position);
        EXPECT_EQ(c0.expected, TrackPaths(one)) << "position " << c0.position;
        // Four paths mean that x went in. A position out of range leaves both the tracks and the
        // flag alone.
        EXPECT_EQ(c0.expected.size() == 4, one.modified) << "position " << c0.position;
        EXPECT_EQ(b, one.TrackAt(one.current)->path) << "the current index follows its track, position "
                                                      << c0.position;
    }
}

TEST_F(PlaylistModel, InsertAtOrBeforeCurrentMovesCurrentWithItsTrack)
{
    std::vector<std::wstring> paths;
    for (const wchar_t* name : {L"0.mp3", L"1.mp3", L"2.mp3", L"3.mp3", L"4.mp3"}) {
        paths.push_back(dir.File(name));
        list.InsertFile(paths.back().c_str(), list.Count());
    }
    struct Told {
        int position = -1, count = 0, calls = 0;
    };
    // Static, so that the lambda can reach it without a capture.
    static Told told;
    // A static outlives the test body, so a repeated run would otherwise start with the old call
    // count.
    told = Told();
    list.inserted = [](int position, int count) {
        told.position = position;
        told.count = count;
        told.calls++;
    };
    list.current = 3;
    std::wstring added = dir.File(L"new.mp3");
    list.InsertFile(added.c_str(), 0);
    EXPECT_EQ(4, list.current);
    EXPECT_EQ(paths[3], list.TrackAt(4)->path);
    EXPECT_EQ(0, told.position);
    EXPECT_EQ(1, told.count);
    list.InsertFile(added.c_str(), 4);  // at the current track: it moves too
    EXPECT_EQ(5, list.current);
    list.InsertFile(added.c_str(), 6);  // behind it: it stays
    EXPECT_EQ(5, list.current);
    EXPECT_EQ(paths[3], list.TrackAt(list.current)->path);
    list.InsertFile(dir.At(L"missing.mp3").c_str(), 0);  // nothing put in, nothing told
    EXPECT_EQ(5, list.current);
    // Three inserts went in, at 0, 4 and 6; the refused one made no call.
    EXPECT_EQ(3, told.calls);
    // With no current track, an insert at 0 must not turn -1 into an index.
    list.current = -1;
    list.InsertFile(added.c_str(), 0);
    EXPECT_EQ(-1, list.current);
}

TEST_F(PlaylistModel, PathsThatDoNotOpenAreRefusedButMarkTheListChanged)
{
    // A folder whose name ends in an accepted extension: the filter lets it pass, but it does not
    // open as a file.
    dir.Folder(L"album.mp3");
    const std::wstring cases[] = {dir.At(L"album.mp3"), dir.At(L"missing.mp3"), L""};
    for (const std::wstring& path : cases) {
        list.modified = false;
        list.InsertFile(path.c_str(), 0);
        EXPECT_EQ(0, list.Count()) << Narrow(path);
        // At a valid position the flag is set even though the count stays 0, unlike a position out
        // of range.
        EXPECT_TRUE(list.modified) << Narrow(path);
    }
    list.modified = false;
    list.InsertFile(nullptr, 0);
    EXPECT_EQ(0, list.Count());
}

TEST_F(PlaylistModel, SameFileTwiceGivesTwoTracks)
{
    std::wstring song = dir.File(L"song.mp3");
    std::wstring other = dir.File(L"other.mp3");
    list.InsertFile(song.c_str(), 0);
    list.InsertFile(other.c_str(), 1);
    list.InsertFile(song.c_str(), 2);
    ASSERT_EQ(3, list.Count());
    // One side is made a std::wstring so that the texts are compared, not the pointers. The ids
    // differ by two because the other song took the one between.
    EXPECT_EQ(std::wstring(list.TrackAt(0)->path), list.TrackAt(2)->path);
    EXPECT_EQ(list.TrackAt(0)->id + 2, list.TrackAt(2)->id);
}

TEST_F(PlaylistModel, TrackAtAndIndexOfIdOutsideTheList)
{
    list.InsertFile(dir.File(L"song.mp3").c_str(), 0);
    EXPECT_EQ(nullptr, list.TrackAt(-1));
    EXPECT_EQ(nullptr, list.TrackAt(1));
    EXPECT_NE(nullptr, list.TrackAt(0));
    // Ids start at 1, so 0 belongs to no track; the next check uses an id not given out yet.
    EXPECT_EQ(-1, list.IndexOfId(0));
    EXPECT_EQ(-1, list.IndexOfId(nextTrackId + 1));
}

TEST_F(PlaylistModel, ExtensionFilterComparesTheTextFromTheLastDot)
{
    struct Case {
        std::vector<const wchar_t*> extensions;
        const wchar_t* file;  // created under the scratch folder
        bool taken;
    };
    const Case cases[] = {
        {{L".mp3"}, L"quiet.mp3", true},
        {{L".mp3"}, L"04 LOUD.MP3", true},         // case does not count, as in file names
        {{L".MP3"}, L"LOUD.MP3", true},
        {{L".Ogg"}, L"mixed.oGG", true},
        {{L".mp3"}, L"wide.\xFF4D\xFF50\xFF13", false},  // full-width letters are other letters
        {{L".mp3"}, L"archive.tar.mp3", true},
        {{L".mp3"}, L"song.mp3.txt", false},
        {{L".mp3"}, L"my.music\\track", false},    // a dot in the folder name only
        {{L".mp3"}, L"my.music\\song.mp3", true},
        {{L".mp3"}, L"README", false},
        {{L".ogg", L".mp3"}, L"second.mp3", true},
        {{L"mp3"}, L"nodot.mp3", false},           // a piece without its dot
        {{L" .mp3"}, L"blank.mp3", false},         // pieces are taken as written
        {{}, L"any.mp3", false},                   // an empty filter takes nothing
    };
    for (const Case& c : cases) {
        Playlist one;
        // Emptied first, so that a case is judged by its own pieces alone.
        one.extensions.Clear();
        for (const wchar_t* piece : c.extensions)
            one.extensions.Push(DuplicateString(piece));
        std::wstring path = dir.File(c.file);
        EXPECT_EQ(c.taken, one.IsAllowed(path.c_str())) << Narrow(c.file);
        // The file exists and the position is valid, so a refusal here can come only from the
        // filter, and the insert must agree with IsAllowed.
        one.InsertFile(path.c_str(), 0);
        EXPECT_EQ(c.taken ? 1 : 0, one.Count()) << Narrow(c.file);
    }
}

TEST_F(PlaylistModel, FilterOnNamesAndOddText)
{
    // A piece may hold a backslash, since the tail is cut at the last dot of the whole path, not
    // of the file name.
    SetExtensions(list, {L".mp3", L".Music\\track", L""});
    EXPECT_TRUE(list.IsAllowed(L"a.mp3"));
    EXPECT_TRUE(list.IsAllowed(L"C:\\My.Music\\track"));  // the whole tail from the last dot
    EXPECT_TRUE(list.IsAllowed(L""));                     // the empty text is its own extension part
    EXPECT_FALSE(list.IsAllowed(L"mp3"));
    EXPECT_FALSE(list.IsAllowed(nullptr));
}

}  // namespace
