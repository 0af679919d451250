// Test support: runs a private copy of kiv.exe in a fresh folder with its own
// profile, finds its hidden main window and talks to it as the shell would.
#pragma once
#include <windows.h>
#include <string>

// Folder of the running test executable, with a final backslash.
std::wstring TestExeFolder();
// build/bin of the same build tree, with a final backslash.
std::wstring BinFolder();
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool ReadBytes(const std::wstring& path, std::string* bytes);
std::string ReadBytesOrEmpty(const std::wstring& path);
bool FileExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

class KivProcess {
public:
    // Makes a fresh folder NAME-<n> beside the test executable holding a copy
    // of kiv.exe and an empty profile folder.
    explicit KivProcess(const wchar_t* name = L"run");
    ~KivProcess();  // ends the process if it still runs, removes the folder

    std::wstring folder;   // with a final backslash
    std::wstring profile;  // folder + "profile\\"
    HANDLE process;
    DWORD pid;
    HWND window;

    void WriteProfileFile(const wchar_t* name, const std::string& bytes);
    std::string ReadProfileFile(const wchar_t* name) const;
    // Copies a file into the player's folder under the given name.
    bool CopyIn(const std::wstring& from, const wchar_t* name);
    bool CopyFromBin(const wchar_t* name) { return CopyIn(BinFolder() + name, name); }

    // Starts the copy and waits (up to timeoutMs) for its main window.
    bool Start(DWORD timeoutMs = 20000, const wchar_t* currentDirectory = 0);
    bool IsRunning() const;
    // Waits for the end of the process; false on timeout.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode);
    void Kill();

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, DWORD timeoutMs = 10000);
    bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Asks the player, as its extension module would, to insert a file at position
    // (HOST_INSERTFILE); the path is placed in the player's own memory, where a module's
    // would be. The player's answer, or -1 when that memory could not be had.
    LRESULT InsertFile(int position, const std::wstring& path);
    // Waits until the player has handled everything posted before.
    void Sync() { Send(WM_NULL); }

    // True when the notification area holds the player's icon 1.
    bool TrayIconExists() const;
    // Visible windows of the player's process of the given class ("" for any).
    int CountVisibleWindows(const wchar_t* className) const;

private:
    KivProcess(const KivProcess&);
    KivProcess& operator=(const KivProcess&);
};

// Finds the top-level window of class "Kiv" that belongs to process pid.
HWND FindKivWindow(DWORD pid);
