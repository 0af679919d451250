// Test helpers for the playlist and settings tests: fresh folders of real
// files beside the test executable, and short ways to look at a playlist.
#pragma once
#include "playlist/Playlist.h"
#include <windows.h>
#include <initializer_list>
#include <string>
#include <vector>

// A fresh empty folder beside the test executable, removed with its contents
// at the end. The profile folder ("profile") is the one the player's code
// finds beside the executable.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& name = L"scratch", bool exactName = false);
    ~ScratchFolder();

    std::wstring path;  // with a final backslash

    std::wstring At(const std::wstring& relative) const { return path + relative; }
    // Writes a file (and the folders on its way); returns its full path.
    std::wstring File(const std::wstring& relative, const std::string& bytes = "audio");
    std::wstring Folder(const std::wstring& relative);
    // Names of the entries of a folder (this one by default), sorted.
    std::vector<std::wstring> Names(const std::wstring& relative = L"") const;

private:
    ScratchFolder(const ScratchFolder&);
    ScratchFolder& operator=(const ScratchFolder&);
};

// The folder "profile" beside the test executable, fresh, removed at the end.
class ProfileFolder : public ScratchFolder {
public:
    ProfileFolder() : ScratchFolder(L"profile", true) {}
};

std::vector<std::wstring> TrackPaths(const Playlist& playlist);
std::vector<int> TrackIds(const Playlist& playlist);
void SetExtensions(Playlist& playlist, std::initializer_list<const wchar_t*> pieces);
// Names in a folder in the order FindFirstFileW and FindNextFileW give them.
std::vector<std::wstring> EnumerationOrder(const std::wstring& folder);

// Text in the ANSI code page, and whether the code page holds it exactly.
std::string Ansi(const std::wstring& text);
bool FitsAnsi(const std::wstring& text);
std::string Utf8(const std::wstring& text);
// A short non-ASCII name that the ANSI code page cannot hold (or can hold).
std::wstring NameOutsideAnsi();
std::wstring NameInsideAnsi();

// Drops Wine's and Windows' cached copy of a profile file, so that the next
// read sees what the test wrote there (file times can be too coarse to tell).
void ForgetProfileCache(const std::wstring& path);

// Creates a symbolic link named link to the folder or file target; under Wine,
// whose CreateSymbolicLinkW makes nothing, a Unix symbolic link (which Wine
// shows as a folder with the reparse-point attribute, or as a plain file).
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder);
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target)
{
    return MakeLink(link, target, true);
}
// Removes a link made by MakeLink, never what it leads to: Wine 8's DeleteFileW
// on a Unix link deletes the link's target (Windows deletes the link itself).
void RemoveLink(const std::wstring& link);
// Runs a Unix program under Wine (false elsewhere) and waits for its end.
bool RunUnix(const std::string& program, const std::string& commandLine);
// The Unix path of a Windows path under Wine; empty elsewhere.
std::string UnixPath(const std::wstring& path);

// Runs this test executable again with the given arguments; returns the
// process handle (the caller closes it), null on failure.
HANDLE StartSelf(const std::wstring& arguments, bool inheritHandles = false);

// A small tmpfs mounted on an existing empty folder, for tests of a full
// disk; unmounted at the end. Only under Wine on Linux and as root (CI runs
// as root); elsewhere mounted stays false and the test is skipped.
class SmallDisk {
public:
    SmallDisk(const std::wstring& folder, DWORD bytes);
    ~SmallDisk();

    bool mounted;
    std::wstring folder;  // with a final backslash
    std::string why;      // why it is not mounted

    // Fills the disk with one file until all but freePages pages of 4096
    // bytes are taken; false when it could not.
    bool Fill(int freePages);

private:
    SmallDisk(const SmallDisk&);
    SmallDisk& operator=(const SmallDisk&);
};
