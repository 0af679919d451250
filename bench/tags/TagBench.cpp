// Tag bench: the track information of every file in a folder through the tag reader,
// against a baseline that only opens each file and reads its first and last 64 KB (the
// reads that no reader avoids), in turns in one run so both see the same cache.
//   tags_bench.exe FOLDER [ROUNDS]
#include "BenchClock.h"
#include "TrackInfo.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

namespace {

// Growable array of paths, each its own heap block. Only the first count slots are filled; the
// capacity is known to ListFolder alone.
struct FileList {
    wchar_t **paths = nullptr;
    int count = 0;
};

// Takes the plain files directly in the folder, without descending into subfolders. A folder that
// can't be searched and one without files both give count 0, which wmain reports alike.
FileList ListFolder(const wchar_t *folder)
{
    FileList list;
    int cap = 0;
    wchar_t pattern[MAX_PATH];
    swprintf(pattern, MAX_PATH, L"%ls\\*", folder);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return list;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (list.count == cap) {
            // The capacity doubles from 1024, so 3000 files take three allocations (1024, 2048,
            // 4096). The first realloc gets a null pointer and acts as malloc.
            cap = cap ? cap * 2 : 1024;
            list.paths = (wchar_t **)realloc(list.paths, cap * sizeof(wchar_t *));
        }
        wchar_t *p = (wchar_t *)malloc(MAX_PATH * sizeof(wchar_t));
        swprintf(p, MAX_PATH, L"%ls\\%ls", folder, fd.cFileName);
        list.paths[list.count++] = p;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return list;
}

// Opens each file and reads its first and last 64 KB.
long Baseline(const FileList &list, uint8_t *buf)
{
    long bytes = 0;
    for (int i = 0; i < list.count; i++) {
        HANDLE f = CreateFileW(list.paths[i], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A file that doesn't open adds no bytes but still counts in the files/s, which divide by
        // list.count.
        if (f == INVALID_HANDLE_VALUE)
            continue;
        LARGE_INTEGER size;
        GetFileSizeEx(f, &size);
        DWORD got = 0;
        ReadFile(f, buf, 65536, &got, nullptr);
        bytes += got;
        if (size.QuadPart > 65536) {
            LARGE_INTEGER at;
            // Below 128 KB the second read starts where the first ended, so no byte is read twice:
            // a file of 100000 bytes gives 65536, then 34464 from offset 65536. One of 200000
            // bytes is read again from 134464.
            at.QuadPart = size.QuadPart > 131072 ? size.QuadPart - 65536 : 65536;
            SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
            ReadFile(f, buf, 65536, &got, nullptr);
            bytes += got;
        }
        CloseHandle(f);
    }
    return bytes;
}

long Reader(const FileList &list, TrackInfo *info)
{
    long titles = 0;
    for (int i = 0; i < list.count; i++) {
        ReadTrackInfoFromFile(list.paths[i], 1252, *info);
        // The condition adds 1 or 0, so a file counts only with both a title and a known length.
        titles += info->title[0] != 0 && (info->flags & kTrackLengthKnown);
    }
    return titles;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: tags_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? _wtoi(argv[2]) : 5;
    FileList list = ListFolder(argv[1]);
    if (list.count == 0) {
        fprintf(stderr, "no files\n");
        return 1;
    }
    // Buffer and record are allocated once, outside the timed rounds.
    uint8_t *buf = (uint8_t *)malloc(65536);
    TrackInfo *info = (TrackInfo *)malloc(sizeof(TrackInfo));
    // The fastest round is kept, since other load on the machine can only lengthen one.
    double bestBase = 1e30, bestRead = 1e30;
    long bytes = 0, titles = 0;
    Baseline(list, buf);  // warms the cache for both
    for (int r = 0; r < rounds; r++) {
        double t0 = Seconds();
        // Assigned, not summed: the figures printed are those of the last round.
        bytes = Baseline(list, buf);
        double t1 = Seconds();
        titles = Reader(list, info);
        double t2 = Seconds();
        if (t1 - t0 < bestBase) bestBase = t1 - t0;
        if (t2 - t1 < bestRead) bestRead = t2 - t1;
    }
    printf("files: %d (best of %d rounds each, in turns)\n", list.count, rounds);
    printf("baseline, open + first and last 64 KB: %8.0f files/s (%.1f MB read a round)\n", list.count / bestBase,
           bytes / 1048576.0);
    printf("tag reader, tags and length:           %8.0f files/s (%ld with title and length)\n", list.count / bestRead,
           titles);
    // Time over time, so 2.00 means the reader takes twice as long as the baseline.
    printf("reader / baseline time: %.2f\n", bestRead / bestBase);
    return 0;
}
