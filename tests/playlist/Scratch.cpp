// Helpers for tests that work on real files: scratch folders, playlist views,
// code-page probes and links.
#include "Scratch.h"
#include "support/KivProcess.h"
#include "app/PathText.h"
#include <algorithm>
#include <stdio.h>

// Fixed names are for folders the player's code looks up itself, so anything an earlier run left
// there is removed first. A second object with the same exact name would therefore empty the first
// one's folder.
ScratchFolder::ScratchFolder(const std::wstring& name, bool exactName)
{
    static int serial = 0;
    if (exactName) {
        path = TestExeFolder() + name + L"\\";
        RemoveTree(path);
        CreateDirectoryW(path.c_str(), 0);
        return;
    }
    // CreateDirectoryW fails on a name already taken, and the loop moves to the next serial.
    // Process 1234 with serial 7 gets "save-1234-7\" for the name "save", so test processes
    // running side by side do not share a folder. The bound on serial ends the loop where no
    // folder can be made at all.
    for (;;) {
        wchar_t suffix[32];
        wsprintfW(suffix, L"-%u-%d\\", GetCurrentProcessId(), ++serial);
        path = TestExeFolder() + name + suffix;
        if (CreateDirectoryW(path.c_str(), 0) || serial > 100000)
            break;
    }
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(path);
}

// Builds the path one level at a time, because CreateDirectoryW makes only the last folder of a
// path. For "a\b" the first pass creates "a" and sets at to 2, the second creates "a\b" and sets
// at to 4, past the size of 3, which ends the loop. A level that already exists makes the call
// fail, which is ignored. The result ends with a backslash.
std::wstring ScratchFolder::Folder(const std::wstring& relative)
{
    std::wstring full = path;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t next = relative.find(L'\\', at);
        if (next == std::wstring::npos)
            next = relative.size();
        full += relative.substr(at, next - at);
        CreateDirectoryW(full.c_str(), 0);
        full += L"\\";
        at = next + 1;
    }
    return full;
}

std::wstring ScratchFolder::File(const std::wstring& relative, const std::string& bytes)
{
    // Only the part before the last backslash becomes folders: "a\b\c.mp3" passes "a\b" to Folder.
    size_t cut = relative.rfind(L'\\');
    if (cut != std::wstring::npos)
        Folder(relative.substr(0, cut));
    std::wstring full = path + relative;
    WriteBytes(full, bytes);
    return full;
}

std::vector<std::wstring> ScratchFolder::Names(const std::wstring& relative) const
{
    std::vector<std::wstring> names = EnumerationOrder(path + relative);
    // The order of enumeration depends on the file system, so sorting lets tests compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> TrackPaths(const Playlist& playlist)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < playlist.Count(); i++)
        paths.push_back(playlist.TrackAt(i)->path);
    return paths;
}

std::vector<int> TrackIds(const Playlist& playlist)
{
    std::vector<int> ids;
    for (int i = 0; i < playlist.Count(); i++)
        ids.push_back(playlist.TrackAt(i)->id);
    return ids;
}

// Replaces the whole list of extensions. The list holds pointers to strings on the process heap,
// so the old ones are freed before Clear drops the pointers, and each new piece goes in as its own
// copy.
void SetExtensions(Playlist& playlist, std::initializer_list<const wchar_t*> pieces)
{
    for (int i = 0; i < playlist.extensions.count; i++)
        HeapFree(GetProcessHeap(), 0, playlist.extensions.At(i));
    playlist.extensions.Clear();
    for (const wchar_t* piece : pieces)
        playlist.extensions.Push(DuplicateString(piece));
}

// A folder that is missing or cannot be searched gives the same empty result as an empty one.
std::vector<std::wstring> EnumerationOrder(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::wstring pattern = folder;
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L"\\";
    pattern += L"*.*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered the first entry, so it is handled before FindNextFileW
    // is asked for more.
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string Ansi(const std::wstring& text)
{
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here. Below,
    // the first call only measures and the second converts; the explicit length keeps a
    // terminating null out of the result.
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), 0, 0, 0, 0);
    std::string bytes(length, 0);
    WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), &bytes[0], length, 0, 0);
    return bytes;
}

bool FitsAnsi(const std::wstring& text)
{
    BOOL lost = FALSE;
    char buffer[256];
    // Without WC_NO_BEST_FIT_CHARS a look-alike letter could replace a missing one without setting
    // lost, and the text would wrongly count as fitting.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, buffer, sizeof(buffer), 0, &lost);
    return !lost;
}

std::string Utf8(const std::wstring& text)
{
    return Narrow(text);
}

// Returns the first candidate the code page lacks. Code page 1252 already lacks the Japanese name;
// 932 holds the Japanese and the Greek one, so the Korean one is returned there. The result is
// empty if all of them fit.
std::wstring NameOutsideAnsi()
{
    // Japanese, Greek, Korean, Devanagari: one of them is missing from any
    // ANSI code page.
    for (const wchar_t* name : {L"\x97f3\x697d", L"\x03b1\x03b2\x03b3", L"\xc74c\xc545", L"\x0938\x0902"}) {
        if (!FitsAnsi(name))
            return name;
    }
    return std::wstring();
}

std::wstring NameInsideAnsi()
{
    for (const wchar_t* name : {L"caf\x00e9", L"\x97f3\x697d", L"\x03b1\x03b2", L"\x0436\x0443\x043a"}) {
        if (FitsAnsi(name))
            return name;
    }
    return std::wstring();
}

void ForgetProfileCache(const std::wstring& path)
{
    WritePrivateProfileStringW(0, 0, 0, path.c_str());
}

std::string UnixPath(const std::wstring& path)
{
    typedef char*(CDECL * UnixName)(LPCWSTR);
    // Wine's kernel32 exports this function and Windows' does not, so a failed lookup also serves
    // as the test for not running under Wine.
    UnixName unixName =
        (UnixName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!unixName)
        return std::string();
    char* name = unixName(path.c_str());
    if (!name)
        return std::string();
    std::string result = name;
    // The returned string is allocated on the process heap and belongs to the caller, so it is
    // copied and then freed.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// True means only that the program was started: neither its exit code nor a timeout of the 10
// second wait is reported.
bool RunUnix(const std::string& program, const std::string& commandLine)
{
    if (UnixPath(L"C:\\").empty())
        return false;
    // Wine starts a Unix program through CreateProcess; its exit code is not
    // reliable, so callers look for the program's effect.
    std::string command = commandLine;
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    if (!CreateProcessA(program.c_str(), &command[0], 0, 0, FALSE, 0, 0, 0, &startup, &info))
        return false;
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder)
{
    typedef BOOLEAN(WINAPI * CreateLink)(LPCWSTR, LPCWSTR, DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Wine 8 answers TRUE to CreateSymbolicLinkW without making anything, so
    // the link is looked for afterwards in every case.
    CreateLink createLink = (CreateLink)(void*)GetProcAddress(kernel, "CreateSymbolicLinkW");
    if (createLink) {
        createLink(link.c_str(), target.c_str(), (folder ? 1 : 0) | 2);  // unprivileged
        if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
    }
    std::string unixTarget = UnixPath(target);
    // The link does not exist yet, so its Unix path is put together from its parent folder and its
    // last name. This needs link to be a full path with a backslash.
    std::string unixParent = UnixPath(link.substr(0, link.rfind(L'\\')));
    if (unixTarget.empty() || unixParent.empty())
        return false;
    std::string command = "/bin/ln -s \"" + unixTarget + "\" \"" + unixParent + "/" +
                          Narrow(link.substr(link.rfind(L'\\') + 1)) + "\"";
    if (!RunUnix("/bin/ln", command))
        return false;
    // Waits up to 100 times 20 ms, 2 seconds, for the link to appear, since RunUnix cannot tell
    // whether ln succeeded.
    for (int i = 0; i < 100; i++) {
        if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(20);
    }
    return false;
}

void RemoveLink(const std::wstring& link)
{
    std::string unixLink = UnixPath(link);
    if (unixLink.empty()) {
        // DeleteFileW removes a link to a file but fails on a link to a folder, which
        // RemoveDirectoryW then removes without touching the target.
        if (!DeleteFileW(link.c_str()))
            RemoveDirectoryW(link.c_str());
        return;
    }
    // The Unix program may still run when Wine reports its end.
    RunUnix("/bin/rm", "/bin/rm -f \"" + unixLink + "\"");
    for (int i = 0; i < 100 && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; i++)
        Sleep(20);
}

HANDLE StartSelf(const std::wstring& arguments, bool inheritHandles)
{
    wchar_t exe[MAX_PATH * 4] = {0};
    GetModuleFileNameW(0, exe, MAX_PATH * 4);
    // The executable's path is quoted because it may contain spaces. CreateProcessW may write to
    // its command line, hence the modifiable string.
    std::wstring commandLine = L"\"" + std::wstring(exe) + L"\" " + arguments;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    if (!CreateProcessW(exe, &commandLine[0], 0, 0, inheritHandles, 0, 0, 0, &startup, &info))
        return 0;
    // Only the process handle goes to the caller, so the thread handle is closed here.
    CloseHandle(info.hThread);
    return info.hProcess;
}

SmallDisk::SmallDisk(const std::wstring& path, DWORD bytes) : mounted(false), folder(path)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L"\\";
    std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty()) {
        why = "not under Wine";
        return;
    }
    char size[32];
    wsprintfA(size, "%lu", (unsigned long)bytes);
    RunUnix("/bin/mount", std::string("/bin/mount -t tmpfs -o size=") + size + " kivtest \"" + unixFolder + "\"");
    // Wine may report the end before the mount is done; the size of the
    // folder's volume shows it.
    for (int i = 0; i < 100 && !mounted; i++) {
        ULARGE_INTEGER total = {};
        // The comparison is exact, so bytes must be a whole number of pages, as tmpfs counts its
        // size in pages: 256 * 1024 is 64 pages of 4096.
        if (GetDiskFreeSpaceExW(folder.c_str(), 0, &total, 0) && total.QuadPart == bytes)
            mounted = true;
        else
            Sleep(20);
    }
    if (!mounted)
        why = "mounting a tmpfs is not allowed here (it needs root)";
}

// Unmounts before the folder below can be removed, so this object must be destroyed before the
// ScratchFolder it is mounted on.
SmallDisk::~SmallDisk()
{
    if (!mounted)
        return;
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), 0);
    RunUnix("/bin/umount", "/bin/umount \"" + UnixPath(folder) + "\"");
    for (int i = 0; i < 100; i++) {
        ULARGE_INTEGER total = {};
        // A total above 64 MB is taken to mean that the folder shows the ordinary disk again, so
        // the small disk itself must stay below that size.
        if (!GetDiskFreeSpaceExW(folder.c_str(), 0, &total, 0) || total.QuadPart > 64u * 1024 * 1024)
            break;
        Sleep(20);
    }
}

bool SmallDisk::Fill(int freePages)
{
    std::wstring filler = folder + L"filler";
    HANDLE file = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static char const page[4096] = {0};
    DWORD written = 0;
    // Writes until the disk refuses a whole page; running out of room is the expected end of this
    // loop.
    while (WriteFile(file, page, sizeof(page), &written, 0) && written == sizeof(page)) {
    }
    // What a short write left of its last page is cut off with it.
    LARGE_INTEGER size = {}, end = {};
    GetFileSizeEx(file, &size);
    // Rounds down to whole pages, then gives back the wanted number. A filler of 63 pages, 258048
    // bytes, with 2 pages to be free is cut to 249856. A negative result means the filler never
    // held that many pages, and Fill fails.
    end.QuadPart = size.QuadPart / 4096 * 4096 - (LONGLONG)freePages * 4096;
    bool done = end.QuadPart >= 0 &&
                (end.QuadPart == size.QuadPart || (SetFilePointerEx(file, end, 0, FILE_BEGIN) && SetEndOfFile(file)));
    CloseHandle(file);
    ULARGE_INTEGER available = {};
    GetDiskFreeSpaceExW(folder.c_str(), &available, 0, 0);
    // The free space is measured after the cut, because the tests depend on the exact number of
    // pages and not on the calls having succeeded.
    if (done && available.QuadPart == (ULONGLONG)freePages * 4096)
        return true;
    printf("filling the small disk: %d pages wanted free, %llu bytes free, error %lu\n", freePages,
           (unsigned long long)available.QuadPart, GetLastError());
    return false;
}
