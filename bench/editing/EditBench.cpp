// Edits of a 100,000-track list, timed three ways side by side in one run: the
// player alone (the orders applied, the current track, queue and history
// following), the real playlist window (kiv.dll in this process, from the key
// or command to the list drawn again), and a baseline that only moves the same
// track pointers in memory. Figures are medians of the rounds, in ms.
#include "BenchClock.h"
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "module/WindowIds.h"
#include "playback/TrackEdits.h"
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

int const TRACKS = 100000;

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Paths as a music folder gives them, in no order: artist, album, numbered title.
void FillPlaylist(Playlist& playlist)
{
    DWORD state = 12345;
    for (int i = 0; i < TRACKS; i++) {
        state = state * 1103515245 + 12345;
        wchar_t path[160];
        wsprintfW(path, L"C:\\Music\\Artist %d\\Album %d\\%02d Title %u.mp3", (int)(state >> 20) % 700,
                  (int)(state >> 8) % 9, (int)(state >> 4) % 20 + 1, state % 100000);
        playlist.tracks.Push(NewTrack(path));
    }
    playlist.current = TRACKS / 2 + 1;
}

// The baseline: the same pointers moved into a new order, nothing else.
double MovePointers(const std::vector<Track*>& from, const std::vector<int>& order, std::vector<Track*>& to)
{
    double start = Milliseconds();
    to.resize(order.size());
    for (size_t i = 0; i < order.size(); i++)
        to[i] = from[order[i]];
    return Milliseconds() - start;
}

std::vector<Track*> Pointers(const Playlist& playlist)
{
    return std::vector<Track*>((Track**)playlist.tracks.items, (Track**)playlist.tracks.items + playlist.Count());
}

struct Row {
    const char* what;
    std::vector<double> window, player, baseline;
};

void Print(const Row& row)
{
    double base = Median(row.baseline);
    double player = Median(row.player);
    double window = Median(row.window);
    printf("%-34s %10.1f %10.1f %10.2f %9.0fx %9.0fx\n", row.what, window, player, base,
           base > 0 ? window / base : 0, base > 0 ? player / base : 0);
}

const TrackArray* sortTracks;
int CompareNames(const void* a, const void* b)
{
    const wchar_t* left = sortTracks->At(*(const int*)a)->path;
    const wchar_t* right = sortTracks->At(*(const int*)b)->path;
    int order = StrCmpLogicalW(wcsrchr(left, L'\\') + 1, wcsrchr(right, L'\\') + 1);
    return order ? order : *(const int*)a - *(const int*)b;
}

// Selects exactly the rows [first, last) with step, through the list's own messages.
void SelectRows(HWND list, int first, int last, int step)
{
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    item.state = LVIS_SELECTED;
    for (int i = first; i < last; i += step)
        SendMessageW(list, LVM_SETITEMSTATE, i, (LPARAM)&item);
}

// From the moment the edit is asked for until the list shows the new count and has drawn.
double UntilShown(HWND list, int expected, void (*ask)(HWND), HWND target)
{
    double start = Milliseconds();
    ask(target);
    for (int spins = 0; spins < 100000; spins++) {
        Pump();
        if ((int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == expected)
            break;
        Sleep(0);
    }
    RedrawWindow(list, 0, 0, RDW_INVALIDATE | RDW_UPDATENOW);
    return Milliseconds() - start;
}

void PressDelete(HWND list) { PostMessageW(list, WM_KEYDOWN, VK_DELETE, 0x00530001); }
HWND commandWindow;
int command;
void SendCommand(HWND) { SendMessageW(commandWindow, WM_COMMAND, command, 0); }

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1)
        rounds = 1;
    App* app = CreateApp();
    theApp = app;
    if (!app || !app->CreateMainWindow()) {
        printf("no main window\n");
        return 1;
    }
    Playlist& playlist = app->playlist;
    FillPlaylist(playlist);
    app->player.playMode = 2;
    app->shuffle.Refill(playlist.Count());

    Row remove = {"remove 50,000 of 100,000", {}, {}, {}}, removeUndo = {"  undo (put 50,000 back)", {}, {}, {}};
    Row move = {"move a block of 10,000", {}, {}, {}}, moveUndo = {"  undo", {}, {}, {}};
    Row sort = {"sort 100,000 by name", {}, {}, {}}, sortUndo = {"  undo", {}, {}, {}};

    // The player alone.
    std::vector<int> odd, all(TRACKS);
    for (int i = 0; i < TRACKS; i++)
        all[i] = i;
    for (int i = 1; i < TRACKS; i += 2)
        odd.push_back(i);
    for (int r = 0; r < rounds; r++) {
        std::vector<Track*> before = Pointers(playlist), after;
        // Remove every other track, then put the same paths back where they were.
        std::vector<std::wstring> paths;
        for (int i : odd)
            paths.push_back(playlist.TrackAt(i)->path);
        double start = Milliseconds();
        int kept = 0;
        int* order = playlist.OrderWithout(odd.data(), (int)odd.size(), &kept);
        ApplyTrackOrder(order, kept);
        remove.player.push_back(Milliseconds() - start);
        std::vector<int> keptOrder(order, order + kept);
        FreeInts(order);
        remove.baseline.push_back(MovePointers(before, keptOrder, after));
        start = Milliseconds();
        std::vector<Track*> made(odd.size());
        for (size_t i = 0; i < odd.size(); i++)
            made[i] = NewTrack(paths[i].c_str());
        ApplyTrackInsert(made.data(), odd.data(), (int)odd.size());
        removeUndo.player.push_back(Milliseconds() - start);
        std::vector<int> merge(TRACKS);
        for (int i = 0; i < TRACKS; i++)
            merge[i] = i % 2 ? TRACKS / 2 + i / 2 : i / 2;  // kept ones first, then the put back ones
        std::vector<Track*> halves = after;
        halves.insert(halves.end(), made.begin(), made.end());
        removeUndo.baseline.push_back(MovePointers(halves, merge, after));

        // A block of 10,000 moved from 20,000 to 80,000, and back.
        before = Pointers(playlist);
        std::vector<int> block;
        for (int i = 20000; i < 30000; i++)
            block.push_back(i);
        start = Milliseconds();
        order = playlist.OrderMoving(block.data(), (int)block.size(), 80000);
        ApplyTrackOrder(order, TRACKS);
        move.player.push_back(Milliseconds() - start);
        std::vector<int> moved(order, order + TRACKS);
        FreeInts(order);
        move.baseline.push_back(MovePointers(before, moved, after));
        std::vector<int> inverse(TRACKS);
        for (int i = 0; i < TRACKS; i++)
            inverse[moved[i]] = i;
        start = Milliseconds();
        ApplyTrackOrder(inverse.data(), TRACKS);
        moveUndo.player.push_back(Milliseconds() - start);
        moveUndo.baseline.push_back(MovePointers(after, inverse, before));

        // The order of a sort by name applied (the window finds the order), and back.
        before = Pointers(playlist);
        std::vector<int> sorted = all;
        sortTracks = &playlist.tracks;
        qsort(sorted.data(), TRACKS, sizeof(int), CompareNames);
        start = Milliseconds();
        ApplyTrackOrder(sorted.data(), TRACKS);
        sort.player.push_back(Milliseconds() - start);
        sort.baseline.push_back(MovePointers(before, sorted, after));
        for (int i = 0; i < TRACKS; i++)
            inverse[sorted[i]] = i;
        start = Milliseconds();
        ApplyTrackOrder(inverse.data(), TRACKS);
        sortUndo.player.push_back(Milliseconds() - start);
        sortUndo.baseline.push_back(MovePointers(after, inverse, before));
    }

    // The real window: kiv.dll beside this program, shown by the player's command.
    double start = Milliseconds();
    SendMessageW(app->window, WM_COMMAND, IDM_SHOWWINDOW, 0);
    Pump();
    double opened = Milliseconds() - start;
    HWND window = FindWindowW(L"KivPlaylistWindow", 0);
    HWND list = window ? FindWindowExW(window, 0, WC_LISTVIEWW, 0) : 0;
    if (!list) {
        printf("no playlist window (is kiv.dll beside the bench?)\n");
        return 1;
    }
    commandWindow = window;
    for (int r = 0; r < rounds; r++) {
        SelectRows(list, 1, TRACKS, 2);
        SetFocus(list);
        remove.window.push_back(UntilShown(list, TRACKS / 2, PressDelete, list));
        command = IDC_UNDO;
        removeUndo.window.push_back(UntilShown(list, TRACKS, SendCommand, window));
        SelectRows(list, 20000, 30000, 1);
        command = IDC_MOVEDOWN;
        move.window.push_back(UntilShown(list, TRACKS, SendCommand, window));
        command = IDC_UNDO;
        moveUndo.window.push_back(UntilShown(list, TRACKS, SendCommand, window));
        command = IDC_SORTNAME;
        sort.window.push_back(UntilShown(list, TRACKS, SendCommand, window));
        command = IDC_UNDO;
        sortUndo.window.push_back(UntilShown(list, TRACKS, SendCommand, window));
    }
    if (playlist.Count() != TRACKS) {
        printf("the window's edits did not come back to %d tracks (%d)\n", TRACKS, playlist.Count());
        return 1;
    }

    printf("%d tracks, %d rounds, medians in ms; window = key or command to the list drawn\n", TRACKS, rounds);
    printf("%-34s %10s %10s %10s %10s %10s\n", "", "window", "player", "baseline", "win/base", "pl/base");
    for (const Row* row : {&remove, &removeUndo, &move, &moveUndo, &sort, &sortUndo})
        Print(*row);
    printf("opening the window on %d tracks: %.1f ms\n", TRACKS, opened);
    fflush(stdout);
    ExitProcess(0);
}
