// The fake host window of the module tests.
#include "tests/module/FakeHost.h"
#include <algorithm>
#include "module/ModuleMessages.h"

// Gives the module a real window to talk to, whose procedure hands host requests to one FakeHost
// object that answers from its fields. The procedure is static, so this pointer leads it back to
// the object; Create sets it and Destroy clears it, which allows one active host at a time.
// Inserts, saves and seeks change the fields as well as being recorded, so later requests see
// their effect.
static FakeHost* activeHost;

bool FakeHost::Create() {
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = WindowProc;
    info.hInstance = GetModuleHandleW(nullptr);
    info.lpszClassName = L"KivFakeHost";
    // The result goes unchecked: a later host in the same process finds the class still
    // registered, and the window alone decides success.
    RegisterClassExW(&info);
    activeHost = this;
    window = CreateWindowExW(0, L"KivFakeHost", L"Kiv", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             info.hInstance, nullptr);
    return window != nullptr;
}

void FakeHost::Destroy() {
    if (window) DestroyWindow(window);
    window = nullptr;
    activeHost = nullptr;
}

std::wstring FakeHost::FolderTrack(const std::wstring& folder, int n) {
    return folder + L"\\track" + std::to_wstring(n) + L".mp3";
}

LRESULT CALLBACK FakeHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent while CreateWindowExW still runs arrive before window is stored, so they take
    // the default path.
    if (activeHost && activeHost->window == window) {
        if (message == WM_COMMAND) {
            activeHost->commands.push_back(LOWORD(wParam));
            return 0;
        }
        if ((message >= HOST_GETAUDIOMODULE && message <= HOST_ISMODIFIED) ||
            (message >= HOST_GETPOSITION && message <= HOST_SETPOSITION))
            return activeHost->Answer(message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT FakeHost::Answer(UINT message, WPARAM wParam, LPARAM lParam) {
    int count = static_cast<int>(tracks.size());
    int position = static_cast<int>(wParam);
    switch (message) {
    case HOST_GETAUDIOMODULE: return reinterpret_cast<LRESULT>(audioModule);
    case HOST_GETCURRENT:
        if (currentOverride) return currentOverride;
        return wParam == 1 ? current : -1;
    case HOST_GETCOUNT: return countOverride ? countOverride : count;
    case HOST_GETTRACK: {
        TrackInfoRequest* request = reinterpret_cast<TrackInfoRequest*>(lParam);
        // Checked against the real list, so an index that only countOverride makes plausible still
        // gets 0.
        if (!request || request->index < 0 || request->index >= count) return 0;
        const std::wstring& path = tracks[request->index];
        request->isCurrent = request->index == current;
        if (!request->text) {
            request->textLength = lengthOverride ? lengthOverride : static_cast<int>(path.size()) + 1;
            return 1;
        }
        if (request->textLength <= 0) return 1;
        // Leaves room for the closing zero, which copy does not write: a path of 12 units and a
        // textLength of 5 give 4 units and the zero.
        int copied = std::min(static_cast<int>(path.size()), request->textLength - 1);
        path.copy(request->text, copied);
        request->text[copied] = 0;
        return 1;
    }
    case HOST_INSERTFILE: {
        const wchar_t* path = reinterpret_cast<const wchar_t*>(lParam);
        inserts.push_back({message, position, path ? path : L""});
        if (position < 0 || position > count) return 0;
        // Set before the extension is looked at, so a refused file marks the list too; a position
        // out of range does not.
        modified = true;
        std::wstring text = path ? path : L"";
        // Case counts, and a name that is nothing but the extension is refused.
        bool accepted = text.size() > acceptedExtension.size() &&
                        text.compare(text.size() - acceptedExtension.size(), std::wstring::npos,
                                     acceptedExtension) == 0;
        if (!accepted) return 0;
        tracks.insert(tracks.begin() + position, text);
        return 1;
    }
    case HOST_INSERTFOLDER: {
        const wchar_t* folder = reinterpret_cast<const wchar_t*>(lParam);
        inserts.push_back({message, position, folder ? folder : L""});
        if (!folder || position < 0 || position > count) return 0;
        // Adding i keeps the folder's order: at position 3 with two tracks, track1 lands at 3 and
        // track2 at 4.
        for (int i = 0; i < folderTracks; ++i) tracks.insert(tracks.begin() + position + i, FolderTrack(folder, i + 1));
        if (folderTracks) modified = true;
        return folderTracks;
    }
    case HOST_SAVEPLAYLIST:
        // Failed saves are counted too, and leave modified as it was.
        ++saves;
        if (!saveSucceeds) return 0;
        modified = false;
        return 1;
    case HOST_ISMODIFIED: return modified ? 1 : 0;
    case HOST_GETPOSITION: ++positionAsks; return positionMs;
    case HOST_GETLENGTH: return lengthMs;
    case HOST_SETPOSITION:
        seeksTo.push_back(static_cast<int>(wParam));
        positionMs = static_cast<int>(wParam);
        return 1;
    }
    return 0;
}
