// The real kiv.exe killed at random moments from 0 to 20 ms after WM_CLOSE:
// every round leaves profile.ini (its position changed each round) and a
// hard-linked kiv.m3u (changed each round) with the old or the new content,
// byte for byte, as the next start finds them.
#include "playlist/Scratch.h"
#include "app/FileReplace.h"
#include "support/KivProcess.h"
#include <gtest/gtest.h>

namespace {

UINT const HOST_GETCURRENT = 0x8203;
UINT const HOST_GETCOUNT = 0x8205;
UINT const IDM_TRACKBASE = 512;
int const rounds = 60;

class CloseKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryW((kiv.folder + L"music").c_str(), 0);
        // Long names make long files, so that more of the kills land inside
        // a write.
        std::wstring padding(120, L'x');
        for (int i = 0; i < 300; i++) {
            wchar_t name[32];
            wsprintfW(name, L"\\%03d ", i);
            std::wstring path = kiv.folder + L"music" + name + padding + L".mp3";
            WriteBytes(path, "audio");
            songs.push_back(path);
        }
    }
    // WM_CLOSE, then the process ended from outside after a random 0 to 20 ms.
    DWORD CloseAndKill()
    {
        seed = seed * 1103515245u + 12345u;
        DWORD delay = (seed >> 16) % 21;
        kiv.Post(WM_CLOSE);
        if (delay)
            Sleep(delay);
        TerminateProcess(kiv.process, 9);
        WaitForSingleObject(kiv.process, 20000);
        kiv.Kill();
        return delay;
    }
    std::string Lines(int count)
    {
        std::string text;
        for (int i = 0; i < count; i++)
            text += Ansi(songs[i]) + "\r\n";
        return text;
    }

    KivProcess kiv{L"kill"};
    std::vector<std::wstring> songs;
    unsigned seed = GetTickCount();
};

TEST_F(CloseKill, ProfileIniIsTheOldOrTheNewFile)
{
    int const tracks = 8;
    kiv.WriteProfileFile(L"kiv.m3u", Lines(tracks));
    std::string notes;
    while (notes.size() < 200000)
        notes += "; a comment the user keeps, and the shipped notes about every key\r\n";
    auto content = [&](int position) {
        return "[Kiv]\r\nPosition=" + std::to_string(position) + "\r\nPositionPath=" + Ansi(songs[position]) +
               "\r\n\r\n[Config]\r\nTracks=5\r\n\r\n" + notes;
    };
    std::wstring ini = kiv.profile + L"profile.ini";
    WriteBytes(ini, content(0));
    int position = 0, stayed = 0, replaced = 0;
    for (int round = 0; round < rounds; round++) {
        std::string before = ReadBytesOrEmpty(ini);
        ASSERT_TRUE(kiv.Start()) << "round " << round;
        ASSERT_EQ(position, kiv.Send(HOST_GETCURRENT, 1)) << "round " << round;
        int next = (position + 1 + round % 3) % tracks;
        kiv.Send(WM_COMMAND, IDM_TRACKBASE + next);
        ASSERT_EQ(next, kiv.Send(HOST_GETCURRENT, 1)) << "round " << round;
        DWORD delay = CloseAndKill();
        std::string now = ReadBytesOrEmpty(ini);
        if (now == before) {
            stayed++;
        } else {
            EXPECT_EQ(content(next), now) << "round " << round << ", killed after " << delay << " ms: "
                                          << now.size() << " bytes, neither file";
            if (now != content(next))
                break;
            replaced++;
            position = next;
        }
    }
    std::cout << "profile.ini: " << stayed << " rounds left the old file, " << replaced << " the new one\n";
}

TEST_F(CloseKill, AHardLinkedListIsTheOldOrTheNewList)
{
    CreateDirectoryW((kiv.folder + L"lists").c_str(), 0);
    std::wstring m3u = kiv.profile + L"kiv.m3u", mine = kiv.folder + L"lists\\mine.m3u";
    int count = 200;
    WriteBytes(mine, Lines(count));
    ASSERT_TRUE(CreateHardLinkW(m3u.c_str(), mine.c_str(), 0));
    int stayed = 0, replaced = 0, inPlace = 0;
    for (int round = 0; round < rounds; round++) {
        std::string before = ReadBytesOrEmpty(m3u);
        ASSERT_TRUE(kiv.Start()) << "round " << round;
        ASSERT_EQ(count, kiv.Send(HOST_GETCOUNT)) << "round " << round;
        ASSERT_EQ(1, kiv.InsertFile(count, songs[count])) << "round " << round;
        std::string after = before + Ansi(songs[count]) + "\r\n";
        DWORD delay = CloseAndKill();
        // What the next start finds: a write in place that the kill cut
        // short is finished from the whole copy beside the list first.
        if (FileExists(m3u + L".new"))
            inPlace++;
        wchar_t* left = FinishCutReplace(m3u.c_str());
        EXPECT_EQ(nullptr, left) << "round " << round;
        HeapFree(GetProcessHeap(), 0, left);
        std::string now = ReadBytesOrEmpty(m3u);
        EXPECT_EQ(now, ReadBytesOrEmpty(mine)) << "round " << round << ": the two names differ";
        if (now == before) {
            stayed++;
        } else {
            EXPECT_EQ(after, now) << "round " << round << ", killed after " << delay << " ms: " << now.size()
                                  << " bytes, neither list";
            if (now != after)
                break;
            replaced++;
            count++;
        }
    }
    std::cout << "hard-linked kiv.m3u: " << stayed << " rounds left the old list, " << replaced
              << " the new one, " << inPlace << " kills inside a write in place\n";
}

}  // namespace
