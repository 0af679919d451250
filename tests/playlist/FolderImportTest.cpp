// Folder import: the order of the walk, each folder sorted as NTFS lists it,
// positions, recursion, the flat start-up listing, and trees that loop back
// on themselves.
#include "Scratch.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Checks how Playlist takes in a folder on disk, through InsertFolder, which walks subfolders and
// inserts at a position, and ListFolder, which replaces the list with one folder's own files. Each
// test gets a fresh scratch folder and a list that accepts .mp3, writes files, makes the call and
// compares paths, count or flags. Tests about order compare the paths as they stand; those about
// which files are reached sort them first. The link and mount tests skip themselves where the
// system cannot make what they need.
class FolderImport : public ::testing::Test {
protected:
    void SetUp() override { SetExtensions(list, {L".mp3"}); }

    ScratchFolder dir{L"import"};
    Playlist list;
};

TEST_F(FolderImport, FilesGoInInTheOrderOfTheWalkWithEachFolderSortedAsNtfsListsIt)
{
    // Written in a scrambled order, so that the file system's own order is not
    // the sorted one. NTFS compares upper-case forms: "_" (0x5F) comes after
    // "Z" (0x5A), though before "a" (0x61); "B" and "a" go as "A", "B".
    const wchar_t* const written[] = {L"_x.mp3",       L"Zed\\z2.mp3", L"B.mp3",     L"10.mp3",
                                      L"Zed\\Z1.MP3",  L"a.mp3",       L"02.mp3",    L"Alpha\\b.mp3",
                                      L"Alpha\\A.mp3", L"notes.txt"};
    for (const wchar_t* name : written)
        dir.File(name);
    std::vector<std::wstring> expected;
    // A subfolder takes its place among the files by name, and its tracks go in at that place:
    // "A.MP3" comes before "ALPHA" because "." (0x2E) is below "L" (0x4C), and "B.MP3" follows the
    // whole of Alpha.
    for (const wchar_t* name : {L"02.mp3", L"10.mp3", L"a.mp3", L"Alpha\\A.mp3", L"Alpha\\b.mp3", L"B.mp3",
                                L"Zed\\Z1.MP3", L"Zed\\z2.mp3", L"_x.mp3"})
        expected.push_back(dir.At(name));
    SetExtensions(list, {L".mp3"});
    // With and without the trailing backslash; the track paths must come out the same.
    for (const std::wstring& folder : {dir.path, dir.path.substr(0, dir.path.size() - 1)}) {
        Playlist one;
        SetExtensions(one, {L".mp3"});
        EXPECT_EQ(9, one.InsertFolder(0, folder.c_str())) << Narrow(folder);
        EXPECT_EQ(expected, TrackPaths(one)) << Narrow(folder);
        EXPECT_TRUE(one.modified);
        EXPECT_EQ(-1, one.current);
        std::vector<int> ids = TrackIds(one);
        // Consecutive ids show that tracks are made in their final order, not added first and
        // sorted afterwards.
        for (size_t i = 1; i < ids.size(); i++)
            EXPECT_EQ(ids[i - 1] + 1, ids[i]) << "ids are given in list order";
    }
}

TEST_F(FolderImport, AnAlbumWithArtistFoldersGoesInInOrder)
{
    // An album folder with 01..03 and artist folders Z to A, made Z first.
    for (const wchar_t* name : {L"03 Third.mp3", L"01 First.mp3", L"02 Second.mp3"})
        dir.File(name);
    for (const wchar_t* artist : {L"Z Artist", L"M Artist", L"A Artist"}) {
        dir.File(std::wstring(artist) + L"\\2.mp3");
        dir.File(std::wstring(artist) + L"\\1.mp3");
    }
    std::vector<std::wstring> expected;
    for (const wchar_t* name : {L"01 First.mp3", L"02 Second.mp3", L"03 Third.mp3", L"A Artist\\1.mp3",
                                L"A Artist\\2.mp3", L"M Artist\\1.mp3", L"M Artist\\2.mp3", L"Z Artist\\1.mp3",
                                L"Z Artist\\2.mp3"})
        expected.push_back(dir.At(name));
    EXPECT_EQ(9, list.InsertFolder(0, dir.path.c_str()));
    EXPECT_EQ(expected, TrackPaths(list));
}

TEST_F(FolderImport, InsertAtAPositionMovesTheTracksBehindIt)
{
    ScratchFolder other(L"import-other");
    std::wstring t0 = other.File(L"0.mp3"), t1 = other.File(L"1.mp3"), t2 = other.File(L"2.mp3");
    for (const std::wstring& path : {t0, t1, t2})
        list.InsertFile(path.c_str(), list.Count());
    // Selects t2, at index 2. Two tracks go in at 1, so it moves to 4; two more at 4, its own
    // index, push it to 6.
    list.current = 2;
    dir.File(L"x.mp3");
    dir.File(L"y.mp3");
    EXPECT_EQ(2, list.InsertFolder(1, dir.path.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{t0, dir.At(L"x.mp3"), dir.At(L"y.mp3"), t1, t2}), TrackPaths(list));
    EXPECT_EQ(4, list.current) << "the current index follows its track";
    EXPECT_EQ(2, list.InsertFolder(4, dir.path.c_str()));
    EXPECT_EQ(6, list.current) << "inserted at the current track";

    // A position equal to the count appends, so t2 stays at 6 and the list holds 3 + 2 + 2 + 2 = 9
    // tracks. The same folder goes in three times, as duplicates are not refused.
    EXPECT_EQ(2, list.InsertFolder(list.Count(), dir.path.c_str()));
    EXPECT_EQ(9, list.Count());
    EXPECT_EQ(6, list.current);
    EXPECT_EQ(t2, list.TrackAt(list.current)->path);
}

TEST_F(FolderImport, RefusedCallsChangeNothing)
{
    std::wstring file = dir.File(L"a.mp3");
    struct Case {
        const char* what;
        int position;
        std::wstring folder;
    };
    const Case cases[] = {
        {"position -1", -1, dir.path},
        {"position above the count", 1, dir.path},
        {"a file", 0, file},
        {"a missing folder", 0, dir.At(L"missing")},
    };
    for (const Case& k : cases) {
        list.modified = false;
        EXPECT_EQ(0, list.InsertFolder(k.position, k.folder.c_str())) << k.what;
        EXPECT_EQ(0, list.Count()) << k.what;
        EXPECT_FALSE(list.modified) << k.what;
    }
    EXPECT_EQ(0, list.InsertFolder(0, nullptr));
}

TEST_F(FolderImport, ModifiedFollowsTheFilesOffered)
{
    ScratchFolder empty(L"import-empty");
    empty.Folder(L"inner");
    list.modified = false;
    EXPECT_EQ(0, list.InsertFolder(0, empty.path.c_str()));
    EXPECT_FALSE(list.modified) << "no file offered";

    dir.File(L"notes.txt");
    dir.File(L"cover.jpg");
    // The flag is still false from the call above, so it is this call that sets it, although no
    // track goes in.
    EXPECT_EQ(0, list.InsertFolder(0, dir.path.c_str()));
    EXPECT_TRUE(list.modified) << "files offered, all refused";
}

TEST_F(FolderImport, SubfoldersAreWalkedToTheirDepth)
{
    std::wstring deep = dir.File(L"one\\two\\three\\four\\five\\deep.mp3");
    std::wstring side = dir.File(L"one\\side.mp3");
    dir.Folder(L"one\\empty");
    std::wstring named = dir.File(L"sub.mp3\\inner.mp3");  // a folder named like a track
    // The comma operator finishes the insert before the paths are read. The folder sub.mp3 must be
    // entered, but not be listed as a track itself.
    std::vector<std::wstring> found = (list.InsertFolder(0, dir.path.c_str()), TrackPaths(list));
    std::sort(found.begin(), found.end());
    std::vector<std::wstring> expected{deep, side, named};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, found);
}

TEST_F(FolderImport, HiddenAndSystemFilesAreTaken)
{
    std::wstring hidden = dir.File(L"hidden.mp3");
    std::wstring system = dir.File(L"system.mp3");
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(2, list.InsertFolder(0, dir.path.c_str()));
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FolderImport, ALinkBackUpTheTreeEndsTheWalk)
{
    std::wstring top = dir.File(L"top.mp3");
    std::wstring inner = dir.File(L"sub\\inner.mp3");
    // Two links back to the top: a walk that followed them would never end.
    if (!MakeFolderLink(dir.At(L"sub\\up"), dir.path.substr(0, dir.path.size() - 1)) ||
        !MakeFolderLink(dir.At(L"sub\\again"), dir.path.substr(0, dir.path.size() - 1)))
        GTEST_SKIP() << "no way to make a folder link here";
    // Going through a link even once would list top.mp3 again and exceed 2. With two links the
    // work would double at each level, so a depth limit alone would not end the walk in reasonable
    // time.
    EXPECT_EQ(2, list.InsertFolder(0, dir.path.c_str()));
    std::vector<std::wstring> found = TrackPaths(list);
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::wstring>{inner, top}), found);
    RemoveLink(dir.At(L"sub\\up"));
    RemoveLink(dir.At(L"sub\\again"));
}

TEST_F(FolderImport, LinkedFoldersAreFollowed)
{
    ScratchFolder outside(L"import-outside");
    outside.File(L"x.mp3");
    outside.File(L"deeper\\y.mp3");
    std::wstring top = dir.File(L"top.mp3");
    if (!MakeFolderLink(dir.At(L"linked"), outside.path.substr(0, outside.path.size() - 1)))
        GTEST_SKIP() << "no way to make a folder link here";
    EXPECT_EQ(3, list.InsertFolder(0, dir.path.c_str()));
    std::vector<std::wstring> found = TrackPaths(list);
    std::sort(found.begin(), found.end());
    // Tracks behind the link keep the path through it, not the path of the outside folder.
    EXPECT_EQ((std::vector<std::wstring>{dir.At(L"linked\\deeper\\y.mp3"), dir.At(L"linked\\x.mp3"), top}),
              found);
    RemoveLink(dir.At(L"linked"));
}

// Two file systems mounted one inside the other, each with its own numbering:
// under Wine both roots have the same volume serial (0) and file index (1), as
// on a redirector that repeats its ids, yet the inner one is no ancestor.
class MountedFolders {
public:
    MountedFolders(const std::wstring& outer, const std::wstring& inner) : outer(outer), inner(inner)
    {
        // The outer mount must come first, since it covers whatever the folder held; inner is then
        // created inside the new file system. The first failure stops the chain and leaves mounted
        // false.
        mounted = Mount(outer) && CreateDirectoryW(inner.c_str(), 0) && Mount(inner);
    }
    ~MountedFolders()
    {
        // Inner goes first because it is mounted inside outer. This runs also when mounting failed
        // halfway, so an outer mount without its inner one is taken down too.
        for (const std::wstring* folder : {&inner, &outer}) {
            RemoveTree(*folder + L"\\");
            // Lazily: Wine's server may still hold the folder open for a moment.
            RunUnix("/bin/umount", "/bin/umount -l \"" + UnixPath(*folder) + "\"");
            // The Unix program may outlive Wine's report of its end.
            for (int i = 0; i < 100 && IsMountRoot(*folder); i++)
                Sleep(20);
        }
    }
    bool mounted;

private:
    // A fresh file system's root folder has the file index 1.
    static bool IsMountRoot(const std::wstring& folder)
    {
        // Access 0 is enough to query a folder, 7 shares reading, writing and deleting with other
        // handles, and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
        HANDLE handle = CreateFileW(folder.c_str(), 0, 7, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        // Zeroed, so that a failed query leaves index 0 and the folder does not pass for a mount
        // root.
        BY_HANDLE_FILE_INFORMATION info = {};
        GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        return info.nFileIndexHigh == 0 && info.nFileIndexLow == 1;
    }
    static bool Mount(const std::wstring& folder)
    {
        CreateDirectoryW(folder.c_str(), 0);
        std::string path = UnixPath(folder);
        if (path.empty() || !RunUnix("/bin/mount", "/bin/mount -t tmpfs kiv-test \"" + path + "\""))
            return false;
        // The mount may show up later than the program's return, so this looks 50 times, 20 ms
        // apart, for about a second; giving up makes the test skip.
        for (int i = 0; i < 50; i++) {
            if (IsMountRoot(folder))
                return true;
            Sleep(20);
        }
        return false;
    }
    std::wstring outer, inner;
};

TEST_F(FolderImport, AFolderWithTheIdentityOfAnAncestorIsWalkedWhenItsPathDiffers)
{
    // A local of the test body, so both file systems are unmounted before the fixture's folder is
    // destroyed, on the skip path as well.
    MountedFolders mounts(dir.At(L"outer"), dir.At(L"outer\\inner"));
    if (!mounts.mounted)
        GTEST_SKIP() << "no file systems can be mounted here";
    dir.File(L"outer\\a.mp3");
    dir.File(L"outer\\inner\\b.mp3");
    // A loop check by volume serial and file index alone would take inner for outer and lose
    // b.mp3; the differing path has to count.
    EXPECT_EQ(2, list.InsertFolder(0, dir.path.c_str()));
    std::vector<std::wstring> found = TrackPaths(list);
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::wstring>{dir.At(L"outer\\a.mp3"), dir.At(L"outer\\inner\\b.mp3")}), found);
}

TEST_F(FolderImport, AVeryDeepTreeIsWalkedOnlyTo128Levels)
{
    std::wstring shallow = dir.File(L"d\\d\\shallow.mp3");
    std::wstring relative;
    // Two characters a level make 260 for the folders alone, so the file lies past the classic
    // MAX_PATH as well as past 128 levels. The first two levels are the folders that hold
    // shallow.mp3.
    for (int i = 0; i < 130; i++)
        relative += L"d\\";
    dir.File(relative + L"deep.mp3");
    EXPECT_EQ(1, list.InsertFolder(0, dir.path.c_str()));
    EXPECT_EQ(std::vector<std::wstring>{shallow}, TrackPaths(list));
}

TEST_F(FolderImport, ListFolderIsFlatAndSortedAsNtfsListsIt)
{
    dir.File(L"b.mp3");
    dir.File(L"_a.mp3");
    dir.File(L"C.mp3");
    dir.File(L"a.mp3");
    dir.File(L"notes.txt");
    dir.File(L"LOUD.MP3");
    dir.File(L"sub\\inner.mp3");
    dir.Folder(L"x.mp3");  // a folder that passes the filter
    std::vector<std::wstring> expected;
    for (const wchar_t* name : {L"a.mp3", L"b.mp3", L"C.mp3", L"LOUD.MP3", L"_a.mp3"})
        expected.push_back(dir.At(name));
    for (const std::wstring& folder : {dir.path, dir.path.substr(0, dir.path.size() - 1)}) {
        Playlist one;
        SetExtensions(one, {L".mp3"});
        // Neither the file in sub nor the folder x.mp3 may appear, while LOUD.MP3 passes because
        // the extension is matched without regard to case.
        one.ListFolder(folder.c_str());
        EXPECT_EQ(expected, TrackPaths(one)) << Narrow(folder);
        // ListFolder selects the first track, whereas InsertFolder into an empty list leaves
        // current at -1.
        EXPECT_EQ(0, one.current);
        EXPECT_TRUE(one.modified);
    }
}

TEST_F(FolderImport, ListFolderWithoutAcceptedFilesLeavesAnEmptyList)
{
    std::wstring song = dir.File(L"keep.mp3");
    list.InsertFile(song.c_str(), 0);
    list.current = 0;
    ScratchFolder other(L"import-none");
    other.File(L"notes.txt");
    for (const std::wstring& folder : {other.path, dir.At(L"missing\\")}) {
        // The first pass starts with keep.mp3 selected and must drop it, since ListFolder empties
        // the list even when it finds nothing to put in. The second starts empty and names a
        // folder that does not exist.
        list.ListFolder(folder.c_str());
        EXPECT_EQ(0, list.Count());
        EXPECT_EQ(-1, list.current);
    }
}

}  // namespace
