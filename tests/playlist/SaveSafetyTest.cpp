// Saving never loses the playlist: a write that cannot happen changes nothing
// on disk and keeps the list marked as changed, and a process killed in the
// middle of a save leaves either the old or the new list, whole, for the next
// start.
#include "Scratch.h"
#include "SaveLoop.h"
#include "app/App.h"
#include "playlist/PlaylistFile.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>
#include <map>

namespace {

// Every entry of a folder tree with its bytes (folders map to "<dir>").
std::map<std::wstring, std::string> Snapshot(const std::wstring& folder)
{
    std::map<std::wstring, std::string> entries;
    for (const std::wstring& name : EnumerationOrder(folder)) {
        std::wstring path = folder + name;
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            entries[name] = "<dir>";
            for (auto& inner : Snapshot(path + L"\\"))
                entries[name + L"\\" + inner.first] = inner.second;
        } else {
            entries[name] = ReadBytesOrEmpty(path);
        }
    }
    return entries;
}

class SaveSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetExtensions(list, {L".mp3"});
        song = music.File(L"song.mp3");
        list.InsertFile(song.c_str(), 0);
        ASSERT_TRUE(list.modified);
    }

    ScratchFolder music{L"save-music"};
    ScratchFolder dir{L"save"};
    Playlist list;
    std::wstring song;
};

TEST_F(SaveSafety, AWriteThatCannotHappenLeavesTheFolderAsItWasAndKeepsModified)
{
    std::string old = "#EXTM3U\r\nold content\r\n";
    struct Case {
        const char* what;
        std::wstring path;
        void (*prepare)(const std::wstring& path, const std::string& old);
    };
    const Case cases[] = {
        {"no such folder", dir.At(L"missing\\kiv.m3u"), [](const std::wstring&, const std::string&) {}},
        {"read-only file", dir.At(L"readonly.m3u"),
         [](const std::wstring& path, const std::string& old) {
             WriteBytes(path, old);
             SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
         }},
        {"a folder of that name", dir.At(L"folder.m3u"),
         [](const std::wstring& path, const std::string&) {
             CreateDirectoryW(path.c_str(), 0);
             WriteBytes(path + L"\\inside.mp3", "x");
         }},
        {"held open without sharing", dir.At(L"held.m3u"),
         [](const std::wstring& path, const std::string& old) { WriteBytes(path, old); }},
    };
    for (const Case& k : cases) {
        k.prepare(k.path, old);
        auto before = Snapshot(dir.path);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (std::string(k.what) == "held open without sharing")
            held = CreateFileW(k.path.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
        list.modified = true;
        EXPECT_FALSE(list.SaveFile(k.path.c_str())) << k.what;
        EXPECT_TRUE(list.modified) << k.what << ": the next close tries again";
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(before, Snapshot(dir.path)) << k.what << ": nothing written, no temporary file";
    }
    SetFileAttributesW(dir.At(L"readonly.m3u").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SaveSafety, ANewFileIsCreatedAndAnOldOneReplacedWithNothingLeftBeside)
{
    std::wstring m3u = dir.At(L"kiv.m3u");
    EXPECT_TRUE(list.SaveFile(m3u.c_str()));
    EXPECT_FALSE(list.modified);
    EXPECT_EQ(Ansi(song) + "\r\n", ReadBytesOrEmpty(m3u));
    EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, dir.Names());

    list.InsertFile(song.c_str(), 0);
    EXPECT_TRUE(list.SaveFile(m3u.c_str()));
    EXPECT_EQ(Ansi(song) + "\r\n" + Ansi(song) + "\r\n", ReadBytesOrEmpty(m3u));
    EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, dir.Names());
}

TEST_F(SaveSafety, AStaleTemporaryFileFromAnEarlierCrashDoesNotHurt)
{
    std::wstring m3u = dir.At(L"kiv.m3u");
    WriteBytes(m3u + L".tmp", std::string(5000, 'z'));
    EXPECT_TRUE(list.SaveFile(m3u.c_str()));
    EXPECT_EQ(Ansi(song) + "\r\n", ReadBytesOrEmpty(m3u));
    EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, dir.Names());
}

TEST_F(SaveSafety, ALeftoverTemporaryFileWithAnyAttributeIsReplaced)
{
    std::wstring m3u = dir.At(L"kiv.m3u"), leftover = m3u + L".tmp";
    DWORD const marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (DWORD attribute : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                            DWORD(FILE_ATTRIBUTE_READONLY), marks}) {
        WriteBytes(leftover, std::string(5000, 'z'));
        ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), attribute));
        ASSERT_EQ(attribute, GetFileAttributesW(leftover.c_str()) & marks);
        // The second save shows that the first left a plain file behind.
        for (int round = 0; round < 2; round++) {
            list.modified = true;
            EXPECT_TRUE(list.SaveFile(m3u.c_str())) << "attributes " << attribute << " round " << round;
            EXPECT_EQ(Ansi(song) + "\r\n", ReadBytesOrEmpty(m3u)) << attribute;
            EXPECT_EQ(std::vector<std::wstring>{L"kiv.m3u"}, dir.Names()) << attribute;
            EXPECT_EQ(0u, GetFileAttributesW(m3u.c_str()) & marks) << attribute;
        }
        SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(m3u.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(leftover.c_str());
        DeleteFileW(m3u.c_str());
    }
}

// The path a name resolves to, and how many names its file has.
std::wstring FinalPath(const std::wstring& path, DWORD* links = nullptr)
{
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return L"(does not open)";
    wchar_t final[1024] = {0};
    GetFinalPathNameByHandleW(file, final, 1024, 0);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (links)
        *links = info.nNumberOfLinks;
    return final;
}

// A symbolic link or a hard link named kiv.m3u keeps receiving the saves:
// the file it leads to gets the list, and the link stays a link.
TEST_F(SaveSafety, ASaveThroughALinkWritesTheFileBehindIt)
{
    ScratchFolder elsewhere{L"save-target"};
    std::string old = "old list\r\n";
    struct Case {
        const char* what;
        std::wstring link;
        std::wstring target;
        bool hard;
    };
    const Case cases[] = {
        {"symbolic link", dir.At(L"kiv.m3u"), elsewhere.At(L"symbolic-target.m3u"), false},
        {"hard link", dir.At(L"hard.m3u"), elsewhere.At(L"hard-target.m3u"), true},
    };
    for (const Case& k : cases) {
        WriteBytes(k.target, old);
        bool made = k.hard ? CreateHardLinkW(k.link.c_str(), k.target.c_str(), 0) != 0
                           : MakeLink(k.link, k.target, false);
        if (!made) {
            std::cout << "not made here: " << k.what << "\n";
            continue;
        }
        DWORD linksBefore = 0;
        std::wstring behind = FinalPath(k.link, &linksBefore);
        std::string expected;
        for (int round = 0; round < 2; round++) {
            list.modified = true;
            EXPECT_TRUE(list.SaveFile(k.link.c_str())) << k.what << " round " << round;
            expected = "";
            for (int i = 0; i < list.Count(); i++)
                expected += Ansi(list.TrackAt(i)->path) + "\r\n";
            EXPECT_EQ(expected, ReadBytesOrEmpty(k.target)) << k.what << ": the file behind the link";
            EXPECT_EQ(expected, ReadBytesOrEmpty(k.link)) << k.what;
            DWORD links = 0;
            EXPECT_EQ(behind, FinalPath(k.link, &links)) << k.what << ": still a link";
            EXPECT_EQ(linksBefore, links) << k.what;
            list.InsertFile(song.c_str(), 0);
        }
        // Writing to the target now shows through the link as well.
        WriteBytes(k.target, old);
        EXPECT_EQ(old, ReadBytesOrEmpty(k.link)) << k.what;
        if (k.hard)
            DeleteFileW(k.link.c_str());
        else
            RemoveLink(k.link);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"hard-target.m3u", L"symbolic-target.m3u"}), elsewhere.Names())
        << "no temporary file left beside the targets";
    EXPECT_EQ(std::vector<std::wstring>{}, dir.Names());
}

// On a disk too full for the new list, a file with one name and a hard-linked
// one keep their old lists byte for byte under every name, with nothing left
// beside them; a write in place first takes the room the longer list needs.
TEST_F(SaveSafety, AFullDiskLeavesTheOldListWholeUnderEveryName)
{
    SmallDisk disk(dir.path, 256 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << "no small disk: " << disk.why;
    // The old list takes one page of 4096 bytes, the new one two.
    std::string old;
    while (old.size() < 4000)
        old += "C:\\Music\\old list line.mp3\r\n";
    while (list.Count() * (song.size() + 2) < 4200)
        list.InsertFile(song.c_str(), 0);
    std::string wanted;
    for (int i = 0; i < list.Count(); i++)
        wanted += Ansi(list.TrackAt(i)->path) + "\r\n";
    ASSERT_GT(wanted.size(), 4096u);
    ASSERT_LE(wanted.size(), 8192u);
    std::wstring m3u = dir.At(L"kiv.m3u"), other = dir.At(L"other.m3u");
    struct Case {
        bool hard;
        int freePages;
        bool written;
    };
    // Two free pages hold the whole new copy beside a hard-linked list, but
    // not the page more that the list itself then needs.
    const Case cases[] = {{false, 0, false}, {false, 1, false}, {false, 2, true},
                          {true, 0, false},  {true, 1, false},  {true, 2, false}, {true, 3, true}};
    for (const Case& k : cases) {
        WriteBytes(m3u, old);
        if (k.hard)
            ASSERT_TRUE(CreateHardLinkW(other.c_str(), m3u.c_str(), 0));
        ASSERT_TRUE(disk.Fill(k.freePages)) << k.freePages;
        list.modified = true;
        std::string what = std::string(k.hard ? "hard link, " : "one name, ") + std::to_string(k.freePages) +
                           " pages free";
        EXPECT_EQ(k.written, list.SaveFile(m3u.c_str())) << what;
        EXPECT_EQ(k.written ? wanted : old, ReadBytesOrEmpty(m3u)) << what;
        if (k.hard)
            EXPECT_EQ(k.written ? wanted : old, ReadBytesOrEmpty(other)) << what;
        std::vector<std::wstring> names = {L"filler", L"kiv.m3u"};
        if (k.hard)
            names.push_back(L"other.m3u");
        EXPECT_EQ(names, dir.Names()) << what;
        for (const std::wstring& name : {m3u, other, dir.At(L"filler")})
            DeleteFileW(name.c_str());
    }
}

// A save killed at any moment leaves, as the next start finds it, the old or
// the new list whole, under every name of the file. A file with two names is
// written in place, so there the start has to finish what the kill cut short.
class SaveKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = CreateApp();
        theApp = app;
        // No line becomes a track, so the start-up load costs no look at the
        // disk per line; only the file matters here.
        SetExtensions(app->playlist, {L".none"});
    }
    void TearDown() override
    {
        theApp = nullptr;
        delete app;
    }

    ProfileFolder profile;
    App* app = nullptr;
};

TEST_F(SaveKill, AKilledSaveLeavesTheOldOrTheNewListWhole)
{
    ScratchFolder elsewhere(L"kill");
    std::wstring m3u = profile.At(L"kiv.m3u");
    std::string listA = SaveLoopContent(0), listB = SaveLoopContent(1);
    ASSERT_NE(listA.size(), listB.size());

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), 0, TRUE};
    HANDLE saving = CreateEventW(&inherit, TRUE, FALSE, 0);
    ASSERT_NE(nullptr, saving);
    wchar_t handle[16];
    wsprintfW(handle, L"%u", (unsigned)(UINT_PTR)saving);

    struct Case {
        const char* what;
        std::wstring target;  // the file behind kiv.m3u
    };
    const Case cases[] = {
        {"one name", m3u},
        {"hard link", elsewhere.At(L"mine.m3u")},
    };
    unsigned seed = GetTickCount();
    int const rounds = 16;
    for (const Case& k : cases) {
        WriteBytes(k.target, listA);
        if (k.target != m3u) {
            ASSERT_TRUE(CreateHardLinkW(m3u.c_str(), k.target.c_str(), 0));
        }
        // Kills inside a save, and those inside a write in place.
        int interrupted = 0, inPlace = 0;
        for (int round = 0; round < rounds; round++) {
            ResetEvent(saving);
            HANDLE child = StartSelf(L"--save-loop \"" + m3u + L"\" " + handle, true);
            ASSERT_NE(nullptr, child);
            HANDLE both[2] = {saving, child};
            DWORD started = WaitForMultipleObjects(2, both, FALSE, 60000);
            seed = seed * 1103515245u + 12345u;
            if (started == WAIT_OBJECT_0)
                Sleep((seed >> 16) % 120);
            TerminateProcess(child, 9);
            WaitForSingleObject(child, 30000);
            CloseHandle(child);
            ASSERT_EQ(WAIT_OBJECT_0, started) << k.what << " round " << round;
            bool journal = FileExists(m3u + L".new");
            if (journal || FileExists(m3u + L".tmp"))
                interrupted++;
            if (journal)
                inPlace++;

            LoadStartupPlaylist();
            std::string now = ReadBytesOrEmpty(m3u);
            EXPECT_TRUE(now == listA || now == listB)
                << k.what << " round " << round << ": " << now.size() << " bytes, neither list";
            EXPECT_EQ(now.size(), ReadBytesOrEmpty(k.target).size()) << k.what << " round " << round;
            EXPECT_FALSE(FileExists(m3u + L".new")) << k.what << " round " << round;
        }
        // The kills must have landed inside saves for the rounds to mean anything.
        EXPECT_GT(interrupted, 0) << k.what;
        std::cout << k.what << ": " << interrupted << " of " << rounds << " kills inside a save, "
                  << inPlace << " inside a write in place\n";
        for (const std::wstring& name : {m3u, k.target, m3u + L".tmp"})
            DeleteFileW(name.c_str());
    }
    CloseHandle(saving);
}

}  // namespace
