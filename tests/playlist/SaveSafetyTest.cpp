// Saving never loses the playlist: a write that cannot happen changes nothing
// on disk and keeps the list marked as changed, and a process killed in the
// middle of a save leaves either the old or the new file, whole.
#include "Scratch.h"
#include "SaveLoop.h"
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

TEST(SaveKill, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    ScratchFolder dir(L"kill");
    std::wstring m3u = dir.At(L"kiv.m3u");
    std::string listA = SaveLoopContent(0), listB = SaveLoopContent(1);
    ASSERT_NE(listA.size(), listB.size());
    WriteBytes(m3u, listA);

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), 0, TRUE};
    HANDLE saving = CreateEventW(&inherit, TRUE, FALSE, 0);
    ASSERT_NE(nullptr, saving);
    wchar_t handle[16];
    wsprintfW(handle, L"%u", (unsigned)(UINT_PTR)saving);

    unsigned seed = GetTickCount();
    int rounds = 24, interrupted = 0;
    for (int round = 0; round < rounds; round++) {
        ResetEvent(saving);
        HANDLE child = StartSelf(L"--save-loop \"" + m3u + L"\" " + handle, true);
        ASSERT_NE(nullptr, child);
        HANDLE both[2] = {saving, child};
        ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, both, FALSE, 60000)) << "round " << round;
        seed = seed * 1103515245u + 12345u;
        Sleep((seed >> 16) % 120);
        TerminateProcess(child, 9);
        WaitForSingleObject(child, 30000);
        CloseHandle(child);

        std::string now = ReadBytesOrEmpty(m3u);
        EXPECT_TRUE(now == listA || now == listB)
            << "round " << round << ": " << now.size() << " bytes, neither list";
        if (FileExists(m3u + L".tmp"))
            interrupted++;
    }
    CloseHandle(saving);
    // The kills must have landed inside saves for the rounds to mean anything.
    EXPECT_GT(interrupted, 0);
    std::cout << interrupted << " of " << rounds << " kills left an unfinished temporary file\n";
}

}  // namespace
