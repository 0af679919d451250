// Binding of the audio library "bass.dll": loads it from the executable's folder
// or the system folders only, and calls every export by name at each call.
#include "playback/BassLibrary.h"
#include "app/App.h"
#include "app/PathText.h"

BassLibrary::BassLibrary() : module(0) {}

BassLibrary::~BassLibrary()
{
    if (module) {
        Free();
        FreeLibrary(module);
    }
    module = 0;
}

// A module handle from a full path, null when there is no such file.
static HMODULE LoadFullPath(wchar_t* path)
{
    HMODULE loaded = path ? LoadLibraryW(path) : 0;
    FreeString(path);
    return loaded;
}

// The plain LoadLibraryW("bass.dll") also searches the current directory, where
// a planted copy would run with our rights. Where the system knows the search
// flags (AddDllDirectory comes with them), ask for the executable's folder and
// System32 only; elsewhere build full paths to those two folders ourselves.
// SetDllDirectoryW(L"") would not do: Wine ignores it.
static HMODULE LoadFromSafeFolders()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel && GetProcAddress(kernel, "AddDllDirectory")) {
        HMODULE loaded = LoadLibraryExW(L"bass.dll", 0, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // A system that lists the export but not the flags refuses them as
        // invalid; any other failure means there is no such library.
        if (loaded || GetLastError() != ERROR_INVALID_PARAMETER)
            return loaded;
    }

    HMODULE loaded = LoadFullPath(ModulePath(L"bass.dll"));
    if (loaded)
        return loaded;
    UINT length = GetSystemDirectoryW(0, 0);
    if (length == 0)
        return 0;
    wchar_t* path = AllocString((int)length + 10);
    if (!path)
        return 0;
    UINT written = GetSystemDirectoryW(path, length);
    if (written == 0 || written >= length) {
        FreeString(path);
        return 0;
    }
    lstrcatW(path, L"\\bass.dll");
    return LoadFullPath(path);
}

bool BassLibrary::Ensure()
{
    // Once loaded, the library counts as ready for good, also when BASS_Init
    // failed: the calls then go to the library and report their own failure.
    if (module)
        return true;
    module = LoadFromSafeFolders();
    if (!Export("BASS_Init"))
        return false;
    return Init(-1, 44100, 0, theApp->window, 0) != 0;
}

void* BassLibrary::Export(const char* name) const
{
    return module ? (void*)GetProcAddress(module, name) : 0;
}

// Each wrapper looks its export up anew: nothing is cached between calls, and a
// missing export or library skips the call, which then reads as 0.

BOOL BassLibrary::Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* clsid)
{
    typedef BOOL (WINAPI *Call)(int, DWORD, DWORD, HWND, const GUID*);
    Call call = (Call)Export("BASS_Init");
    return call ? call(device, freq, flags, window, clsid) : 0;
}

BOOL BassLibrary::Free()
{
    typedef BOOL (WINAPI *Call)();
    Call call = (Call)Export("BASS_Free");
    return call ? call() : 0;
}

DWORD BassLibrary::StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags)
{
    typedef DWORD (WINAPI *Call)(BOOL, const void*, DWORD, DWORD, DWORD);
    Call call = (Call)Export("BASS_StreamCreateFile");
    return call ? call(mem, file, offset, length, flags) : 0;
}

BOOL BassLibrary::StreamFree(DWORD handle)
{
    typedef BOOL (WINAPI *Call)(DWORD);
    Call call = (Call)Export("BASS_StreamFree");
    return call ? call(handle) : 0;
}

BOOL BassLibrary::ChannelPlay(DWORD handle, BOOL restart)
{
    typedef BOOL (WINAPI *Call)(DWORD, BOOL);
    Call call = (Call)Export("BASS_ChannelPlay");
    return call ? call(handle, restart) : 0;
}

BOOL BassLibrary::ChannelPause(DWORD handle)
{
    typedef BOOL (WINAPI *Call)(DWORD);
    Call call = (Call)Export("BASS_ChannelPause");
    return call ? call(handle) : 0;
}

DWORD BassLibrary::ChannelIsActive(DWORD handle)
{
    typedef DWORD (WINAPI *Call)(DWORD);
    Call call = (Call)Export("BASS_ChannelIsActive");
    return call ? call(handle) : 0;
}

BOOL BassLibrary::ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    typedef BOOL (WINAPI *Call)(DWORD, int, int, int);
    Call call = (Call)Export("BASS_ChannelSetAttributes");
    return call ? call(handle, freq, volume, pan) : 0;
}

// The 64-bit param takes two stack words, low half first: 24 bytes in all.
DWORD BassLibrary::ChannelSetSync(DWORD handle, DWORD type, ULONGLONG param, BassSyncProc proc, DWORD user)
{
    typedef DWORD (WINAPI *Call)(DWORD, DWORD, ULONGLONG, BassSyncProc, DWORD);
    Call call = (Call)Export("BASS_ChannelSetSync");
    return call ? call(handle, type, param, proc, user) : 0;
}

BOOL BassLibrary::ChannelRemoveSync(DWORD handle, DWORD sync)
{
    typedef BOOL (WINAPI *Call)(DWORD, DWORD);
    Call call = (Call)Export("BASS_ChannelRemoveSync");
    return call ? call(handle, sync) : 0;
}

ULONGLONG BassLibrary::ChannelBytes(const char* name, DWORD handle)
{
    typedef ULONGLONG (WINAPI *Call)(DWORD, DWORD);
    Call call = (Call)Export(name);
    return call ? call(handle, 0) : ~(ULONGLONG)0;
}

BOOL BassLibrary::ChannelSetPosition(DWORD handle, ULONGLONG pos, DWORD mode)
{
    typedef BOOL (WINAPI *Call)(DWORD, ULONGLONG, DWORD);
    Call call = (Call)Export("BASS_ChannelSetPosition");
    return call ? call(handle, pos, mode) : 0;
}

double BassLibrary::ChannelBytes2Seconds(DWORD handle, ULONGLONG pos)
{
    typedef double (WINAPI *Call)(DWORD, ULONGLONG);
    Call call = (Call)Export("BASS_ChannelBytes2Seconds");
    return call ? call(handle, pos) : -1.0;
}

ULONGLONG BassLibrary::ChannelSeconds2Bytes(DWORD handle, double seconds)
{
    typedef ULONGLONG (WINAPI *Call)(DWORD, double);
    Call call = (Call)Export("BASS_ChannelSeconds2Bytes");
    return call ? call(handle, seconds) : ~(ULONGLONG)0;
}

DWORD BassLibrary::KivFormatTrackText(const wchar_t* path, DWORD codePage, const wchar_t* format, wchar_t* text,
                                      DWORD capacity)
{
    typedef DWORD (WINAPI *Call)(const wchar_t*, DWORD, const wchar_t*, wchar_t*, DWORD);
    Call call = (Call)Export("BASS_KivFormatTrackText");
    return call ? call(path, codePage, format, text, capacity) : 0;
}
