// Test support: a private copy of kiv.exe with its own profile folder.
#include "support/KivProcess.h"
#include <shellapi.h>

// Gives each test its own copy of the player in a new folder, starts it and drives it from outside
// through its main window. The constructor makes the folder and copies the executable. Start
// launches it and fills in process, pid and window, which the messaging, memory, tray and
// window-counting methods then use, so they need a successful Start first. Profile files can be
// written before that, since they need only the folder. The destructor ends the process before it
// removes the tree. The free functions supply the paths, the text conversion and the whole-file
// reading and writing.
std::wstring TestExeFolder()
{
    wchar_t path[MAX_PATH * 4] = {0};
    GetModuleFileNameW(0, path, MAX_PATH * 4);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring BinFolder()
{
    // Test executables live in build/tests/NAME/; the player in build/bin/.
    std::wstring folder = TestExeFolder();
    size_t cut = folder.rfind(L"\\tests\\");
    if (cut == std::wstring::npos)
        return folder;
    return folder.substr(0, cut) + L"\\bin\\";
}

std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The first call only measures. The explicit length leaves the terminator out of the count,
    // and it is also why empty text returns early: the API treats a length of zero as an error.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), 0, 0);
    std::wstring wide(length, 0);
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), 0, 0, 0, 0);
    std::string narrow(length, 0);
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &narrow[0], length, 0, 0);
    return narrow;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, 0);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ReadBytes(const std::wstring& path, std::string* bytes)
{
    // Sharing write access lets a file be read while another process still holds it open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(file, 0);
    bytes->assign(size, 0);
    DWORD read = 0;
    // An empty file skips ReadFile; read stays 0, equals size, and the result is true with empty
    // bytes.
    BOOL ok = size == 0 || ReadFile(file, &(*bytes)[0], size, &read, 0);
    CloseHandle(file);
    return ok && read == size;
}

// A file that cannot be opened and an empty file give the same result here; use ReadBytes to tell
// them apart.
std::string ReadBytesOrEmpty(const std::wstring& path)
{
    std::string bytes;
    ReadBytes(path, &bytes);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::wstring& path)
{
    std::wstring folder = path;
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = folder + L"\\" + name;
            // DeleteFileW refuses read-only files, so the attributes are cleared first. The tests
            // below use the attributes found earlier, which this call does not change.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A link to a folder is not entered, or the contents of its target would be deleted.
            // DeleteFileW fails on such a link and RemoveDirectoryW then removes the link alone.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(child);
            else if (!DeleteFileW(child.c_str()))
                RemoveDirectoryW(child.c_str());
        } while (FindNextFileW(search, &found));
        // An open search handle would keep the folder itself from being removed below.
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
}

KivProcess::KivProcess(const wchar_t* name) : process(0), pid(0), window(0)
{
    // Shared by all objects in this test program, while the process id keeps programs running side
    // by side apart. The first "run" in process 1234 gets run-1234-1; if that folder is left over,
    // creation fails and the next number is tried.
    static int serial = 0;
    for (;;) {
        wchar_t suffix[32];
        wsprintfW(suffix, L"-%u-%d", GetCurrentProcessId(), ++serial);
        folder = TestExeFolder() + name + suffix + L"\\";
        if (CreateDirectoryW(folder.c_str(), 0))
            break;
        if (serial > 10000)
            break;
    }
    profile = folder + L"profile\\";
    CreateDirectoryW(profile.c_str(), 0);
    CopyFileW((BinFolder() + L"kiv.exe").c_str(), (folder + L"kiv.exe").c_str(), FALSE);
}

KivProcess::~KivProcess()
{
    Kill();
    RemoveTree(folder);
}

void KivProcess::WriteProfileFile(const wchar_t* name, const std::string& bytes)
{
    WriteBytes(profile + name, bytes);
}

std::string KivProcess::ReadProfileFile(const wchar_t* name) const
{
    return ReadBytesOrEmpty(profile + name);
}

bool KivProcess::CopyIn(const std::wstring& from, const wchar_t* name)
{
    return CopyFileW(from.c_str(), (folder + name).c_str(), FALSE) != 0;
}

struct FindData {
    DWORD pid;
    HWND found;
};

static BOOL CALLBACK FindKivWindowProc(HWND window, LPARAM lParam)
{
    FindData* data = (FindData*)lParam;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[16] = {0};
    if (owner == data->pid && GetClassNameW(window, name, 16) && lstrcmpW(name, L"Kiv") == 0) {
        data->found = window;
        // Returning FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

HWND FindKivWindow(DWORD pid)
{
    FindData data = {pid, 0};
    EnumWindows(FindKivWindowProc, (LPARAM)&data);
    return data.found;
}

bool KivProcess::Start(DWORD timeoutMs, const wchar_t* currentDirectory)
{
    std::wstring exe = folder + L"kiv.exe";
    // The quotes keep a path with spaces in one piece. The string must be writable, because
    // CreateProcessW may change it in place.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    if (!CreateProcessW(exe.c_str(), &commandLine[0], 0, 0, FALSE, 0, 0,
                        currentDirectory ? currentDirectory : folder.c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process = info.hProcess;
    pid = info.dwProcessId;
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < timeoutMs) {
        window = FindKivWindow(pid);
        if (window) {
            // The window is found while WM_CREATE still runs, and a sent message
            // can be answered inside it (the tray request waits on the taskbar).
            // The start-up sequence is over once the loop first waits for input.
            DWORD spent = GetTickCount() - start;
            // Only the remaining time is waited. Without the check, 20010 ms spent of 20000 would
            // wrap to a wait of weeks.
            WaitForInputIdle(process, spent < timeoutMs ? timeoutMs - spent : 0);
            Sync();
            return true;
        }
        // This is also the 50 ms pause between searches, and it ends the wait at once if the
        // player exits early.
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
            return false;
    }
    return false;
}

bool KivProcess::IsRunning() const
{
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

bool KivProcess::WaitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (!process)
        return false;
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    if (exitCode)
        *exitCode = code;
    return true;
}

void KivProcess::Kill()
{
    if (!process)
        return;
    if (IsRunning()) {
        TerminateProcess(process, 99);
        // TerminateProcess returns before the process is gone, and the executable cannot be
        // deleted until it is.
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    // Makes a second Kill, such as the destructor's after an explicit one, do nothing.
    process = 0;
}

LRESULT KivProcess::Send(UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs)
{
    DWORD_PTR result = 0;
    // A timeout or failure gives 0, the same as a genuine answer of 0.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &result))
        return 0;
    return (LRESULT)result;
}

bool KivProcess::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageW(window, message, wParam, lParam) != 0;
}

LRESULT KivProcess::InsertFile(int position, const std::wstring& path)
{
    UINT const HOST_INSERTFILE = 0x8206;
    // Counts bytes with the terminator: "a.mp3" takes (5 + 1) * 2 = 12.
    SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, 0, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote)
        return -1;
    WriteProcessMemory(process, remote, path.c_str(), bytes, 0);
    LRESULT result = Send(HOST_INSERTFILE, (WPARAM)position, (LPARAM)remote);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return result;
}

bool KivProcess::TrayIconExists() const
{
    // Modifying nothing succeeds only for an icon the notification area holds.
    NOTIFYICONDATAW data;
    ZeroMemory(&data, sizeof(data));
    data.cbSize = 152;
    data.hWnd = window;
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
}

struct CountData {
    DWORD pid;
    const wchar_t* className;
    int count;
};

static BOOL CALLBACK CountProc(HWND window, LPARAM lParam)
{
    CountData* data = (CountData*)lParam;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != data->pid || !IsWindowVisible(window))
        return TRUE;
    wchar_t name[64] = {0};
    GetClassNameW(window, name, 64);
    // An empty class name matches every visible window of the process.
    if (!*data->className || lstrcmpW(name, data->className) == 0)
        data->count++;
    return TRUE;
}

int KivProcess::CountVisibleWindows(const wchar_t* className) const
{
    CountData data = {pid, className, 0};
    EnumWindows(CountProc, (LPARAM)&data);
    return data.count;
}
