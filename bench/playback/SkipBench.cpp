// Skipping a run of missing files: 10,000 of them in a row between two tracks
// that open, walked by Next in play mode 1 and drawn in play mode 2, with the
// real bass.dll beside the bench. The baseline, timed side by side, is what
// no skip can avoid: one failed open of each missing path.
#include "BenchClock.h"
#include "app/App.h"
#include "app/PathText.h"
#include "playback/Navigation.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

int const MISSING = 10000;

std::wstring Folder()
{
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    std::wstring folder = std::wstring(path) + L"kiv-skip-bench";
    CreateDirectoryW(folder.c_str(), 0);
    return folder + L"\\";
}

// A short silent WAV file: 0.2 s of 8-bit mono at 8 kHz.
void WriteWav(const std::wstring& path)
{
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'};
    DWORD samples = 1600;
    DWORD riff = 36 + samples;
    memcpy(header + 4, &riff, 4);
    memcpy(header + 40, &samples, 4);
    std::vector<unsigned char> data(samples, 0x80);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    DWORD written = 0;
    WriteFile(file, header, sizeof header, &written, 0);
    WriteFile(file, data.data(), samples, &written, 0);
    CloseHandle(file);
}

std::wstring MissingPath(const std::wstring& folder, int i)
{
    wchar_t name[32];
    wsprintfW(name, L"missing %05d.mp3", i);
    return folder + name;
}

void FillPlaylist(const std::wstring& folder, const std::wstring& good)
{
    Playlist& playlist = theApp->playlist;
    playlist.tracks.Push(NewTrack(good.c_str()));
    for (int i = 0; i < MISSING; i++)
        playlist.tracks.Push(NewTrack(MissingPath(folder, i).c_str()));
    playlist.tracks.Push(NewTrack(good.c_str()));
}

double Baseline(const std::wstring& folder)
{
    double start = Seconds();
    for (int i = 0; i < MISSING; i++) {
        HANDLE file = CreateFileW(MissingPath(folder, i).c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, 0);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    return Seconds() - start;
}

// One Next from the first track: how long, and how many files it tried.
double SkipOnce(int mode, int* tried)
{
    Player& player = theApp->player;
    Playlist& playlist = theApp->playlist;
    player.playMode = mode;
    player.Stop();
    theApp->history.Clear();
    theApp->shuffle.entries.Clear();
    playlist.current = 0;
    int drawsBefore = theApp->shuffle.entries.count;
    double start = Seconds();
    PlayNext();
    double took = Seconds() - start;
    *tried = mode == 1 ? playlist.current : playlist.Count() - theApp->shuffle.entries.count - drawsBefore;
    return took;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    std::wstring folder = Folder();
    std::wstring good = folder + L"good.wav";
    WriteWav(good);

    theApp = CreateApp();
    if (!theApp || !theApp->CreateMainWindow()) {
        printf("no main window\n");
        return 1;
    }
    if (!theApp->bass.Ensure()) {
        printf("bass.dll did not start\n");
        return 1;
    }
    FillPlaylist(folder, good);

    std::vector<double> baseline, list, shuffle, perFile;
    for (int round = 0; round < rounds; round++) {
        baseline.push_back(Baseline(folder));
        int tried = 0;
        list.push_back(SkipOnce(1, &tried));
        int drawn = 0;
        double took = SkipOnce(2, &drawn);
        shuffle.push_back(took);
        perFile.push_back(drawn > 0 ? took / drawn : 0);
        printf("round %d: baseline %.1f ms, mode 1 %.1f ms (%d tried), mode 2 %.1f ms (%d drawn)\n", round + 1,
               baseline.back() * 1000, list.back() * 1000, tried, took * 1000, drawn);
    }
    double base = Median(baseline);
    printf("10,000 missing files in a row (medians of %d rounds)\n", rounds);
    printf("  baseline, one failed open each: %.1f ms (%.1f ms per thousand)\n", base * 1000, base * 100);
    printf("  play mode 1, Next skips them:   %.1f ms (%.1f ms per thousand), %.2f x baseline\n",
           Median(list) * 1000, Median(list) * 100, Median(list) / base);
    printf("  play mode 2, per file drawn:    %.3f ms (%.1f ms per thousand), %.2f x baseline per file\n",
           Median(perFile) * 1000, Median(perFile) * 1e6, Median(perFile) / (base / MISSING));
    return 0;
}
