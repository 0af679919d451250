// Start-up load of large playlists and a folder import, each timed against a
// baseline run side by side that makes only the system calls the work cannot
// avoid: the playlist file read once and every path opened once, or the
// folder enumerated and every file opened once. Also the heap the loaded
// tracks hold, and how often the track array moved while it grew.
#include "BenchClock.h"
#include "playlist/Playlist.h"
#include "app/PathText.h"
#include <windows.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH * 2] = {0};
    GetModuleFileNameW(0, path, MAX_PATH * 2);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

bool WriteSmallFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static const char bytes[] = "ID3\x03\0\0\0\0\0\0small";
    DWORD written = 0;
    WriteFile(file, bytes, sizeof(bytes), &written, 0);
    CloseHandle(file);
    return true;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Track files in folders of 1000: root\tracks\NNN\track NNNNNN.mp3.
std::wstring TrackPath(const std::wstring& root, int i)
{
    wchar_t name[64];
    wsprintfW(name, L"tracks\\%03d\\track %06d.mp3", i / 1000, i);
    return root + name;
}

void EnsureTracks(const std::wstring& root, int count)
{
    wchar_t marker[64];
    wsprintfW(marker, L"tracks\\ready-%d", count);
    if (Exists(root + marker))
        return;
    printf("making %d track files (once)...\n", count);
    fflush(stdout);
    CreateDirectoryW((root + L"tracks").c_str(), 0);
    for (int i = 0; i < count; i++) {
        if (i % 1000 == 0) {
            wchar_t folder[32];
            wsprintfW(folder, L"tracks\\%03d", i / 1000);
            CreateDirectoryW((root + folder).c_str(), 0);
        }
        WriteSmallFile(TrackPath(root, i));
    }
    WriteSmallFile(root + marker);
}

std::wstring FlatFolder(const std::wstring& root, int count)
{
    wchar_t name[32];
    wsprintfW(name, L"flat-%d", count);
    std::wstring folder = root + name;
    if (Exists(folder + L"\\ready"))
        return folder;
    printf("making a folder of %d files (once)...\n", count);
    fflush(stdout);
    CreateDirectoryW(folder.c_str(), 0);
    for (int i = 0; i < count; i++) {
        wchar_t file[32];
        wsprintfW(file, L"\\song %05d.mp3", i);
        WriteSmallFile(folder + file);
    }
    WriteSmallFile(folder + L"\\ready");
    return folder;
}

std::wstring WriteList(const std::wstring& root, int count)
{
    wchar_t name[32];
    wsprintfW(name, L"list-%d.m3u", count);
    std::wstring path = root + name;
    std::string bytes;
    for (int i = 0; i < count; i++) {
        std::wstring track = TrackPath(root, i);
        char line[MAX_PATH * 2];
        int length = WideCharToMultiByte(CP_ACP, 0, track.c_str(), -1, line, sizeof(line), 0, 0);
        bytes.append(line, length - 1);
        bytes += "\r\n";
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, 0);
    CloseHandle(file);
    return path;
}

bool OpenOnce(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, 0, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The least a load can do: read the file in one call, convert it, open every
// line once.
int BaselineLoad(const std::wstring& list)
{
    HANDLE file = CreateFileW(list.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    DWORD size = GetFileSize(file, 0);
    char* bytes = (char*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size + 1);
    DWORD read = 0;
    ReadFile(file, bytes, size, &read, 0);
    CloseHandle(file);
    int length = MultiByteToWideChar(CP_ACP, 0, bytes, -1, 0, 0);
    wchar_t* text = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t));
    MultiByteToWideChar(CP_ACP, 0, bytes, -1, text, length);
    HeapFree(GetProcessHeap(), 0, bytes);
    int opened = 0;
    wchar_t* start = text;
    for (wchar_t* p = text; *p; p++) {
        if (*p != L'\n')
            continue;
        *p = 0;
        if (p > start && p[-1] == L'\r')
            p[-1] = 0;
        if (*start && OpenOnce(start))
            opened++;
        start = p + 1;
    }
    HeapFree(GetProcessHeap(), 0, text);
    return opened;
}

int BaselineFolder(const std::wstring& folder)
{
    std::wstring pattern = folder + L"\\*.*";
    wchar_t path[MAX_PATH * 2];
    lstrcpyW(path, (folder + L"\\").c_str());
    int prefix = lstrlenW(path);
    int opened = 0;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (entry.cFileName[0] == L'.')
            continue;
        lstrcpyW(path + prefix, entry.cFileName);
        if (OpenOnce(path))
            opened++;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return opened;
}

Playlist* NewPlaylist()
{
    Playlist* playlist = new Playlist();
    for (const wchar_t* piece : {L".mp3", L".ogg", L".wav", L".wma"})
        playlist->extensions.Push(DuplicateString(piece));
    return playlist;
}

// Bytes of the process heap in busy blocks, their overhead included.
double HeapBusyBytes()
{
    HANDLE heap = GetProcessHeap();
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry;
    ZeroMemory(&entry, sizeof(entry));
    double total = 0;
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            total += (double)entry.cbData + entry.cbOverhead;
    }
    HeapUnlock(heap);
    return total;
}

struct Pair {
    double baseline;
    double kiv;
    double bestBaseline;
    double bestKiv;
};

Pair Summary(const std::vector<double>& baseline, const std::vector<double>& kiv)
{
    return Pair{Median(baseline), Median(kiv), *std::min_element(baseline.begin(), baseline.end()),
                *std::min_element(kiv.begin(), kiv.end())};
}

void Report(const char* what, int count, const Pair& times, double heapPerTrack)
{
    printf("%-34s baseline %9.1f ms  kiv %9.1f ms  ratio %.3f  (%.2f / %.2f us per track)",
           what, times.baseline * 1000, times.kiv * 1000, times.kiv / times.baseline,
           times.baseline * 1e6 / count, times.kiv * 1e6 / count);
    if (heapPerTrack > 0)
        printf("  heap %.1f bytes/track", heapPerTrack);
    printf("\n%-34s best     %9.1f ms  kiv %9.1f ms  ratio %.3f\n", "",
           times.bestBaseline * 1000, times.bestKiv * 1000, times.bestKiv / times.bestBaseline);
    fflush(stdout);
}

Pair BenchLoad(const std::wstring& list, int count, int rounds, double* heapPerTrack)
{
    std::vector<double> baseline, kiv;
    BaselineLoad(list);  // warm the file cache for both
    for (int round = 0; round < rounds; round++) {
        // Which of the two goes first alternates, so neither gains from order.
        int opened = 0;
        double baselineTime = 0;
        auto runBaseline = [&]() {
            double t0 = Seconds();
            opened = BaselineLoad(list);
            baselineTime = Seconds() - t0;
        };
        if (round % 2 == 0)
            runBaseline();
        Playlist* playlist = NewPlaylist();
        double heapBefore = round == 0 ? HeapBusyBytes() : 0;
        double t2 = Seconds();
        playlist->LoadFile(list.c_str());
        double t3 = Seconds();
        if (round == 0)
            *heapPerTrack = (HeapBusyBytes() - heapBefore) / count;
        int loaded = playlist->Count();
        delete playlist;
        if (round % 2 == 1)
            runBaseline();
        if (opened != count || loaded != count)
            printf("  (counts differ: baseline %d, kiv %d, expected %d)\n", opened, loaded, count);
        baseline.push_back(baselineTime);
        kiv.push_back(t3 - t2);
    }
    return Summary(baseline, kiv);
}

Pair BenchFolder(const std::wstring& folder, int count, int rounds, bool list, double* heapPerTrack)
{
    std::vector<double> baseline, kiv;
    BaselineFolder(folder);
    for (int round = 0; round < rounds; round++) {
        int opened = 0;
        double baselineTime = 0;
        auto runBaseline = [&]() {
            double t0 = Seconds();
            opened = BaselineFolder(folder);
            baselineTime = Seconds() - t0;
        };
        if (round % 2 == 0)
            runBaseline();
        Playlist* playlist = NewPlaylist();
        double heapBefore = round == 0 ? HeapBusyBytes() : 0;
        double t2 = Seconds();
        if (list)
            playlist->ListFolder(folder.c_str());
        else
            playlist->InsertFolder(0, folder.c_str());
        double t3 = Seconds();
        if (round == 0)
            *heapPerTrack = (HeapBusyBytes() - heapBefore) / count;
        int loaded = playlist->Count();
        delete playlist;
        if (round % 2 == 1)
            runBaseline();
        // The baseline also opens the folder's "ready" marker.
        if (opened != count + 1 || loaded != count)
            printf("  (counts differ: baseline %d, kiv %d, expected %d)\n", opened - 1, loaded, count);
        baseline.push_back(baselineTime);
        kiv.push_back(t3 - t2);
    }
    return Summary(baseline, kiv);
}

// Writing the list at close: one file written in one call and flushed, against
// the save with its temporary file, flush and replace.
Pair BenchSave(const std::wstring& root, const std::wstring& list, int count, int rounds)
{
    Playlist* playlist = NewPlaylist();
    playlist->LoadFile(list.c_str());
    std::string bytes;
    for (int i = 0; i < playlist->Count(); i++) {
        char line[MAX_PATH * 2];
        int length = WideCharToMultiByte(CP_ACP, 0, playlist->TrackAt(i)->path, -1, line, sizeof(line), 0, 0);
        bytes.append(line, length - 1);
        bytes += "\r\n";
    }
    std::wstring target = root + L"saved.m3u";
    std::vector<double> baseline, kiv;
    for (int round = 0; round < rounds; round++) {
        double t0 = Seconds();
        HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
        DWORD written = 0;
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, 0);
        SetEndOfFile(file);
        FlushFileBuffers(file);
        CloseHandle(file);
        double t1 = Seconds();
        if (!playlist->SaveFile(target.c_str()) || count != playlist->Count())
            printf("  (save failed)\n");
        double t2 = Seconds();
        baseline.push_back(t1 - t0);
        kiv.push_back(t2 - t1);
    }
    delete playlist;
    return Summary(baseline, kiv);
}

// Appending to the track array with small blocks allocated in between, as a
// load does: how often the storage moved and how many bytes each move copied.
void BenchGrowth(int count)
{
    TrackArray array;
    std::vector<void*> blocks;
    DWORD* last = array.items;
    int moves = 0;
    double copied = 0;
    double t0 = Seconds();
    for (int i = 0; i < count; i++) {
        int oldCapacity = array.capacity;
        blocks.push_back(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8));
        blocks.push_back(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 96));
        array.Push((Track*)blocks.back());
        if (array.items != last) {
            moves++;
            copied += oldCapacity * 4.0;
            last = array.items;
        }
    }
    double t1 = Seconds();
    int grows = 0;
    for (int capacity = 0; capacity < array.capacity; capacity += GrowStep(capacity))
        grows++;
    printf("growth of %6d tracks: %d grows, %d moved the storage, %.1f MB copied, %.1f ms in all\n",
           count, grows, moves, copied / 1e6, (t1 - t0) * 1000);
    for (void* block : blocks)
        HeapFree(GetProcessHeap(), 0, block);
    array.Clear();
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1)
        rounds = 1;
    std::wstring root = ExeFolder() + L"data\\";
    CreateDirectoryW(root.c_str(), 0);
    EnsureTracks(root, 100000);
    std::wstring flat = FlatFolder(root, 10000);

    printf("median of %d rounds, baseline and kiv in turn, code page %u\n", rounds, GetACP());
    for (int count : {10000, 100000}) {
        std::wstring list = WriteList(root, count);
        double heap = 0;
        Pair times = BenchLoad(list, count, count >= 100000 ? (rounds + 1) / 2 + 1 : rounds, &heap);
        char what[64];
        sprintf(what, "start-up load, %d tracks", count);
        Report(what, count, times, heap);
    }
    double heap = 0;
    Pair times = BenchFolder(flat, 10000, rounds, false, &heap);
    Report("folder import, 10000 files", 10000, times, heap);
    times = BenchFolder(flat, 10000, rounds, true, &heap);
    Report("folder listing, 10000 files", 10000, times, heap);
    std::wstring big = root + L"list-100000.m3u";
    times = BenchSave(root, big, 100000, rounds);
    Report("save at close, 100000 tracks", 100000, times, 0);
    for (int count : {10000, 100000})
        BenchGrowth(count);
    return 0;
}
