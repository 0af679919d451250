// A stand-in for the player's hidden main window: answers the module's host
// requests from an in-memory playlist and records what the module asked for.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct InsertRequest {
    UINT message;  // HOST_INSERTFILE or HOST_INSERTFOLDER
    int position;
    std::wstring path;
};

class FakeHost {
public:
    HWND window = nullptr;
    std::vector<std::wstring> tracks;
    int current = -1;
    bool modified = false;
    bool saveSucceeds = true;
    int folderTracks = 2;           // tracks a folder insert adds
    std::wstring acceptedExtension = L".mp3";
    std::vector<InsertRequest> inserts;
    std::vector<UINT> commands;     // WM_COMMAND ids posted by the module
    int saves = 0;
    // The current track's place: what the position requests answer, the seeks asked for.
    int positionMs = 0, lengthMs = 0;
    int positionAsks = 0;
    std::vector<int> seeksTo;
    HMODULE audioModule = nullptr;  // answered to HOST_GETAUDIOMODULE

    // Answers that break the rules, for the robustness checks.
    LRESULT countOverride = 0;  // when nonzero, HOST_GETCOUNT answers this
    int lengthOverride = 0;     // when nonzero, the length query answers this
    LRESULT currentOverride = 0;

    bool Create();
    void Destroy();
    static std::wstring FolderTrack(const std::wstring& folder, int n);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam);
};
