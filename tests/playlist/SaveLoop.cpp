// Child processes started by the tests from this same executable.
#include "SaveLoop.h"
#include "Scratch.h"
#include "app/PathText.h"

namespace {

// Supplies what child processes run: an endless save of two made-up lists over one file, and a
// report of the first track id. SaveLoopContent builds the bytes expected for either list from the
// same paths.
int const loopTracks[2] = {30000, 22000};

std::wstring LoopPath(int which, int i)
{
    wchar_t path[128];
    // Twelve tracks share a folder: for list 0, i = 25 gives "Album 002\track 00025.mp3".
    wsprintfW(path, L"C:\\Music\\%s %03d\\track %05d.mp3", which ? L"Other" : L"Album", i / 12, i);
    return path;
}

}  // namespace

std::string SaveLoopContent(int which)
{
    std::string bytes;
    for (int i = 0; i < loopTracks[which]; i++)
        bytes += Ansi(LoopPath(which, i)) + "\r\n";
    return bytes;
}

int RunSaveLoop(const wchar_t* path, const wchar_t* eventHandle)
{
    // Tracks are made directly: the paths need not exist for a save.
    Playlist lists[2];
    for (int which = 0; which < 2; which++) {
        for (int i = 0; i < loopTracks[which]; i++)
            lists[which].tracks.Push(NewTrack(LoopPath(which, i).c_str()));
    }
    HANDLE saving = (HANDLE)(UINT_PTR)ParseDecimal(eventHandle);
    bool signalled = false;
    for (int round = 0;; round++) {
        if (!signalled) {
            SetEvent(saving);
            signalled = true;
        }
        // List 1 goes first, then they alternate, so the file keeps growing and shrinking. Nothing
        // ends the loop; the process must be stopped from outside.
        lists[round % 2 == 0 ? 1 : 0].SaveFile(path);
    }
}

int RunFirstTrackId(const wchar_t* path)
{
    Playlist list;
    SetExtensions(list, {L".mp3"});
    list.InsertFile(path, 0);
    return list.Count() == 1 ? list.TrackAt(0)->id : -1;
}
