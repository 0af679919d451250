// A scripted stand-in for the audio library bass.dll, for the tests only: the
// same ten exports, every call logged with all its words to bass-calls.log
// beside this DLL, answers scripted by bass-script.ini, and streams that a
// test ends from a thread of the double's own, as the real library would.
#include "../support/TextLines.h"
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>

// Keeps pretend streams and their syncs in memory, so a program calling the exports gets plausible
// handles and states while no sound is played. The exports and the test controls share these lists
// under one critical section; a library call answers from the script or the lists, then logs
// itself once the lock is released. A stream reaches its end on request only: Double_EndStream,
// the named event and the trigger file all lead to EndCurrentStream. It copies the syncs under the
// lock and calls them outside it. DllMain must set up the lock and the folder before anything else
// runs.
typedef void (CALLBACK *SyncProc)(DWORD sync, DWORD channel, DWORD data, DWORD user);

namespace {

DWORD const AUTOFREE = 0x40000;
DWORD const UNICODE_PATH = 0x80000000;

struct Stream {
    DWORD handle;
    DWORD flags;
    DWORD state;  // 0 stopped, 1 playing, 3 paused
    // A freed stream stays in the vector with this set, so BASS_Free can free streams while it
    // walks them; the lookups skip it.
    bool freed;
    std::wstring path;
};

struct Sync {
    DWORD handle;
    DWORD channel;
    bool atStart;  // a position sync (type 0): called by Double_HearStart, not at the end
    SyncProc proc;
    DWORD user;
    bool removed;
};

// Guards the streams, the syncs, both handle counters and initialised. It is not held while a
// SyncProc runs.
CRITICAL_SECTION lock;
HMODULE self;
// Set in DllMain before the watcher thread exists and only read afterwards, so the path functions
// need no lock.
std::wstring folder;  // with a final backslash
bool initialised;
// Both counters start above zero because a handle of 0 means failure, and 0x10000 apart so that
// the two kinds are easy to tell apart in the log. Double_Reset leaves them running, so a handle
// kept from before a reset does not match a new stream.
DWORD nextStream = 0x00010001;
DWORD nextSync = 0x00020001;
std::vector<Stream> streams;
std::vector<Sync> syncs;
HANDLE endEvent;

class Locked {
public:
    Locked() { EnterCriticalSection(&lock); }
    ~Locked() { LeaveCriticalSection(&lock); }
};

std::wstring LogPath() { return folder + L"bass-calls.log"; }
std::wstring ScriptPath() { return folder + L"bass-script.ini"; }
std::wstring TriggerPath() { return folder + L"bass-end"; }

std::string Utf8(const std::wstring& text)
{
    // The length is passed explicitly, so the count has no terminator in it: one "é" gives n = 2.
    // Empty text gives 0 and skips the second call.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), 0, 0, 0, 0);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, 0, 0);
    return out;
}

std::wstring Wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), 0, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n);
    return out;
}

// Returns an empty string when the file cannot be opened, so a missing script reads as one without
// keys. The wide sharing flags let a test write or delete the file while it is open here.
std::string ReadFileText(const std::wstring& path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              0, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, 0) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

void WriteFileText(const std::wstring& path, const std::string& text, bool append)
{
    // FILE_APPEND_DATA with OPEN_ALWAYS adds to the end and creates the file at need;
    // CREATE_ALWAYS empties an existing file first.
    HANDLE file = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, 0);
    CloseHandle(file);
}

// One line per call: the export's name, every 32-bit word it was passed (a
// 64-bit word as two, low half first), "=", the result, then an optional text.
void Log(const char* name, const DWORD* words, int count, DWORD result, const std::wstring* text = 0)
{
    std::string line = name;
    // The longest piece, " = 0x" with eight digits, takes 13 characters and a terminator, which
    // fits in 16.
    char word[16];
    for (int i = 0; i < count; i++) {
        sprintf(word, " 0x%08lX", (unsigned long)words[i]);
        line += word;
    }
    sprintf(word, " = 0x%08lX", (unsigned long)result);
    line += word;
    if (text)
        line += " \"" + Utf8(*text) + "\"";
    line += "\n";
    // Taken only for the write, so lines from the player's threads and the watcher do not mix.
    Locked held;
    WriteFileText(LogPath(), line, true);
}

// The script: key=value lines, "[section]" and ";" lines ignored. Read anew at
// every call, so a test may change it while the player runs.
bool ScriptValue(const char* key, std::string* value)
{
    std::string text = ReadFileText(ScriptPath());
    size_t keyLength = strlen(key);
    bool found = false;
    // The loop runs on after a match, so the last line with the key wins: "Init=0" followed by
    // "Init=1" gives "1". Keys match without regard to case. The size test comes first so that
    // line[keyLength] exists.
    for (const std::string& line : SplitLines(text, true)) {
        if (line.size() > keyLength && _strnicmp(line.c_str(), key, keyLength) == 0 && line[keyLength] == '=') {
            *value = line.substr(keyLength + 1);
            found = true;
        }
    }
    return found;
}

// Leaves *number alone and returns false when the key is missing or its value is empty, so callers
// can preset a default. Base 0 accepts "16" and "0x10" alike, and text that is no number counts as
// 0.
bool ScriptNumber(const char* key, long* number)
{
    std::string value;
    if (!ScriptValue(key, &value) || value.empty())
        return false;
    *number = strtol(value.c_str(), 0, 0);
    return true;
}

// FailOpen holds parts separated by "|", and a path fails if it contains one of them in any case:
// "bad|.ogg" fails "C:\BADGE.mp3" through "bad". When no part matches, a nonzero RequireFile still
// fails a path that does not exist on disk.
bool PathFailsByScript(const std::wstring& path)
{
    std::string list;
    if (ScriptValue("FailOpen", &list)) {
        std::wstring lowered = path;
        CharLowerBuffW(&lowered[0], (DWORD)lowered.size());
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find('|', start);
            if (end == std::string::npos)
                end = list.size();
            std::wstring part = Wide(list.substr(start, end - start));
            // An empty part, as after the final "|" in "a|", would be found in every path and make
            // all opens fail.
            if (!part.empty()) {
                CharLowerBuffW(&part[0], (DWORD)part.size());
                if (lowered.find(part) != std::wstring::npos)
                    return true;
            }
            start = end + 1;
        }
    }
    long require = 0;
    if (ScriptNumber("RequireFile", &require) && require)
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    return false;
}

// The caller must hold the lock and drop the pointer before releasing it, because adding a stream
// can move the vector's elements. Freed handles give null.
Stream* FindStream(DWORD handle)
{
    for (Stream& stream : streams) {
        if (stream.handle == handle && !stream.freed)
            return &stream;
    }
    return 0;
}

// The current stream is the newest one not freed, whether or not it plays. Counting i down to 1
// and reading i - 1 keeps the unsigned index from wrapping on an empty list.
Stream* CurrentStream()
{
    for (size_t i = streams.size(); i > 0; i--) {
        if (!streams[i - 1].freed)
            return &streams[i - 1];
    }
    return 0;
}

// The caller holds the lock. The stream's syncs are cancelled without being called.
void FreeStreamLocked(Stream* stream)
{
    stream->freed = true;
    stream->state = 0;
    for (Sync& sync : syncs) {
        if (sync.channel == stream->handle)
            sync.removed = true;
    }
}

// Ends the current stream: it stops, its syncs are called on this thread, and
// a stream made with the auto-free flag is freed afterwards.
DWORD EndCurrentStream()
{
    DWORD channel = 0;
    // Copies, because a callback may set or remove syncs and so change the vector during the
    // calls.
    std::vector<Sync> called;
    {
        Locked held;
        Stream* stream = CurrentStream();
        if (stream) {
            channel = stream->handle;
            stream->state = 0;
            for (const Sync& sync : syncs) {
                if (sync.channel == channel && !sync.removed && !sync.atStart)
                    called.push_back(sync);
            }
        }
    }
    // Logged even when there is no current stream, then with channel 0 and result 0.
    DWORD words[1] = {channel};
    Log("EndStream", words, 1, (DWORD)called.size());
    for (const Sync& sync : called) {
        DWORD procWords[4] = {sync.handle, channel, 0, sync.user};
        // The result column carries the calling thread's id, so a test can see where the callback
        // ran. Logging comes first, so calls made inside the callback appear after this line.
        Log("SYNCPROC", procWords, 4, GetCurrentThreadId());
        sync.proc(sync.handle, channel, 0, sync.user);
    }
    // The stream is looked up again by handle, since a callback may have freed it or added another
    // and moved the vector. Channel 0 matches no stream.
    Locked held;
    Stream* stream = FindStream(channel);
    if (stream && (stream->flags & AUTOFREE))
        FreeStreamLocked(stream);
    return channel;
}

DWORD WINAPI EndThread(void*)
{
    // The handle becomes the thread's exit code, from which Double_EndStream reads it.
    return EndCurrentStream();
}

// Watches for a request to end the stream from outside the process: the
// event "KivDoubleEnd-<pid>" or a file "bass-end" beside the DLL, every 50 ms.
DWORD WINAPI Watcher(void*)
{
    for (;;) {
        bool requested = WaitForSingleObject(endEvent, 50) == WAIT_OBJECT_0;
        // A successful delete is both the signal and its receipt, so one file ends one stream. The
        // event and the file arriving in the same round count as a single request.
        if (DeleteFileW(TriggerPath().c_str()))
            requested = true;
        if (requested)
            EndCurrentStream();
    }
}

void StartWatcher()
{
    wchar_t name[64];
    swprintf(name, 64, L"KivDoubleEnd-%lu", (unsigned long)GetCurrentProcessId());
    // Auto-reset and initially unset: the wait that sees the signal also clears it.
    endEvent = CreateEventW(0, FALSE, FALSE, name);
    // The watcher holds its own reference, so a FreeLibrary by the player never
    // unmaps the code it runs.
    HMODULE pinned = 0;
    // With this flag the second argument is an address inside the module, not a name. The call
    // adds a reference that is never given back.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)&Watcher, &pinned);
    // Nothing may wait for this thread here: StartWatcher runs inside DllMain, and a new thread
    // cannot begin its work until DllMain has returned.
    HANDLE thread = CreateThread(0, 0, Watcher, 0, 0, 0);
    if (thread)
        CloseHandle(thread);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        // Must come before Log, which enters the lock; the folder must likewise be known before
        // Log and StartWatcher build paths from it.
        InitializeCriticalSection(&lock);
        wchar_t path[MAX_PATH * 2];
        DWORD n = GetModuleFileNameW(instance, path, MAX_PATH * 2);
        folder.assign(path, n);
        // Cuts behind the last backslash: in "C:\t\bass.dll" it is at index 4, so "C:\t\" remains.
        folder.erase(folder.rfind(L'\\') + 1);
        DWORD words[1] = {GetCurrentProcessId()};
        Log("Loaded", words, 1, 0);
        StartWatcher();
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* clsid)
{
    // Success is the default; Init=0 in the script makes the call fail and also leaves the double
    // uninitialised, so later opens fail too.
    long scripted = 1;
    ScriptNumber("Init", &scripted);
    BOOL result = scripted ? TRUE : FALSE;
    {
        Locked held;
        initialised = result != FALSE;
    }
    DWORD words[5] = {(DWORD)device, freq, flags, (DWORD)(UINT_PTR)window, (DWORD)(UINT_PTR)clsid};
    Log("BASS_Init", words, 5, result);
    return result;
}

__declspec(dllexport) BOOL WINAPI BASS_Free(void)
{
    {
        Locked held;
        initialised = false;
        for (Stream& stream : streams) {
            if (!stream.freed)
                FreeStreamLocked(&stream);
        }
    }
    Log("BASS_Free", 0, 0, 1);
    return TRUE;
}

__declspec(dllexport) DWORD WINAPI BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags)
{
    // The path stays empty for a null or in-memory source, both of which are refused. Without the
    // Unicode flag the bytes are read as UTF-8.
    std::wstring path;
    if (file && !mem) {
        if (flags & UNICODE_PATH)
            path = (const wchar_t*)file;
        else
            path = Wide((const char*)file);
    }
    DWORD handle = 0;
    // Worked out before the lock is taken, since it reads the script and perhaps the disk.
    bool fails = !file || mem || PathFailsByScript(path);
    {
        Locked held;
        if (initialised && !fails) {
            Stream stream;
            stream.handle = nextStream++;
            stream.flags = flags;
            stream.state = 0;
            stream.freed = false;
            stream.path = path;
            streams.push_back(stream);
            handle = stream.handle;
        }
    }
    DWORD words[5] = {(DWORD)mem, (DWORD)(UINT_PTR)file, offset, length, flags};
    // A refused open is logged as well, with handle 0 and the path that was asked for.
    Log("BASS_StreamCreateFile", words, 5, handle, &path);
    return handle;
}

__declspec(dllexport) BOOL WINAPI BASS_StreamFree(DWORD handle)
{
    BOOL result = FALSE;
    {
        Locked held;
        Stream* stream = FindStream(handle);
        if (stream) {
            FreeStreamLocked(stream);
            result = TRUE;
        }
    }
    Log("BASS_StreamFree", &handle, 1, result);
    return result;
}

__declspec(dllexport) BOOL WINAPI BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    BOOL result = FALSE;
    {
        Locked held;
        Stream* stream = FindStream(handle);
        if (stream) {
            // Stopped and paused streams both go to playing; restart is only logged.
            stream->state = 1;
            result = TRUE;
        }
    }
    DWORD words[2] = {handle, (DWORD)restart};
    Log("BASS_ChannelPlay", words, 2, result);
    return result;
}

__declspec(dllexport) BOOL WINAPI BASS_ChannelPause(DWORD handle)
{
    BOOL result = FALSE;
    {
        Locked held;
        Stream* stream = FindStream(handle);
        // Only a playing stream can be paused, so a second pause in a row returns FALSE.
        if (stream && stream->state == 1) {
            stream->state = 3;
            result = TRUE;
        }
    }
    Log("BASS_ChannelPause", &handle, 1, result);
    return result;
}

__declspec(dllexport) DWORD WINAPI BASS_ChannelIsActive(DWORD handle)
{
    DWORD result = 0;
    long scripted = 0;
    // A scripted Active overrides the real state for any handle, even an unknown one, without
    // changing the stream itself.
    if (ScriptNumber("Active", &scripted)) {
        result = (DWORD)scripted;
    } else {
        Locked held;
        Stream* stream = FindStream(handle);
        if (stream)
            result = stream->state;
    }
    Log("BASS_ChannelIsActive", &handle, 1, result);
    return result;
}

__declspec(dllexport) BOOL WINAPI BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    BOOL result;
    {
        Locked held;
        // Only the handle is checked; the three values go to the log and are not stored.
        result = FindStream(handle) ? TRUE : FALSE;
    }
    DWORD words[4] = {handle, (DWORD)freq, (DWORD)volume, (DWORD)pan};
    Log("BASS_ChannelSetAttributes", words, 4, result);
    return result;
}

__declspec(dllexport) DWORD WINAPI BASS_ChannelSetSync(DWORD handle, DWORD type, ULONGLONG param, SyncProc proc, DWORD user)
{
    DWORD result = 0;
    {
        Locked held;
        // Position syncs (type 0) are refused, as a library without them would, unless the
        // script says PositionSyncs=1; Double_HearStart then calls them.
        long positions = 0;
        // Only the low 16 bits choose the kind: 0x80000000 is a position sync, 0x80000002 is not.
        // Every other kind is kept as a sync called at the end.
        bool position = (type & 0xFFFF) == 0;
        if (FindStream(handle) && proc && (!position || (ScriptNumber("PositionSyncs", &positions) && positions))) {
            Sync sync;
            sync.handle = nextSync++;
            sync.channel = handle;
            sync.atStart = position;
            sync.proc = proc;
            sync.user = user;
            sync.removed = false;
            syncs.push_back(sync);
            result = sync.handle;
        }
    }
    // The 64-bit param is logged low half first, so 0x100000002 appears as 0x00000002 0x00000001.
    // It is not stored in the sync.
    DWORD words[6] = {handle, type, (DWORD)param, (DWORD)(param >> 32), (DWORD)(UINT_PTR)proc, user};
    Log("BASS_ChannelSetSync", words, 6, result);
    return result;
}

__declspec(dllexport) BOOL WINAPI BASS_ChannelRemoveSync(DWORD handle, DWORD syncHandle)
{
    BOOL result = FALSE;
    {
        Locked held;
        for (Sync& sync : syncs) {
            // Both handles must match, and removing the same sync twice returns FALSE the second
            // time.
            if (sync.handle == syncHandle && sync.channel == handle && !sync.removed) {
                sync.removed = true;
                result = TRUE;
            }
        }
    }
    DWORD words[2] = {handle, syncHandle};
    Log("BASS_ChannelRemoveSync", words, 2, result);
    return result;
}

// In-process controls for the tests.

__declspec(dllexport) void WINAPI Double_Reset(void)
{
    Locked held;
    initialised = false;
    streams.clear();
    syncs.clear();
    DeleteFileW(LogPath().c_str());
    DeleteFileW(ScriptPath().c_str());
    // Clears a pending request, which would otherwise end a stream of the next test.
    DeleteFileW(TriggerPath().c_str());
}

// Returns the log's full length without terminator, whatever was copied, so a null buffer asks for
// the size. With 100 bytes of log and size 50, it copies 49 bytes, adds a zero and returns 100.
__declspec(dllexport) int WINAPI Double_GetLog(char* buffer, int size)
{
    std::string text;
    {
        Locked held;
        text = ReadFileText(LogPath());
    }
    if (buffer && size > 0) {
        int n = (int)text.size() < size - 1 ? (int)text.size() : size - 1;
        memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return (int)text.size();
}

__declspec(dllexport) void WINAPI Double_Script(const wchar_t* key, const wchar_t* value)
{
    Locked held;
    std::string text = ReadFileText(ScriptPath());
    std::string name = Utf8(key ? key : L"");
    std::string kept;
    // Drops the key's earlier lines and keeps the others; the new value then goes to the end. A
    // null value thus removes the key.
    for (const std::string& line : SplitLines(text)) {
        bool same = line.size() > name.size() && _strnicmp(line.c_str(), name.c_str(), name.size()) == 0
            && line[name.size()] == '=';
        if (!same && !line.empty())
            kept += line + "\n";
    }
    if (value)
        kept += name + "=" + Utf8(value) + "\n";
    WriteFileText(ScriptPath(), kept, false);
}

// The current stream starts being heard: its position syncs are called (once) on this thread.
__declspec(dllexport) DWORD WINAPI Double_HearStart(void)
{
    DWORD channel = 0;
    std::vector<Sync> called;
    {
        Locked held;
        Stream* stream = CurrentStream();
        if (stream) {
            channel = stream->handle;
            for (Sync& sync : syncs) {
                if (sync.channel == channel && !sync.removed && sync.atStart) {
                    called.push_back(sync);
                    // Marked under the lock before the call, so a second Double_HearStart does not
                    // call the sync again.
                    sync.removed = true;
                }
            }
        }
    }
    for (const Sync& sync : called) {
        DWORD procWords[4] = {sync.handle, channel, 0, sync.user};
        Log("SYNCPROC", procWords, 4, GetCurrentThreadId());
        sync.proc(sync.handle, channel, 0, sync.user);
    }
    return channel;
}

__declspec(dllexport) DWORD WINAPI Double_EndStream(void)
{
    // A separate thread makes the callbacks arrive on a thread other than the caller's. The caller
    // blocks until they have all returned, so a callback must not wait for the calling thread.
    HANDLE thread = CreateThread(0, 0, EndThread, 0, 0, 0);
    if (!thread)
        return 0;
    WaitForSingleObject(thread, INFINITE);
    DWORD channel = 0;
    GetExitCodeThread(thread, &channel);
    CloseHandle(thread);
    return channel;
}

__declspec(dllexport) int WINAPI Double_Current(wchar_t* path, int size)
{
    Locked held;
    Stream* stream = CurrentStream();
    if (path && size > 0)
        lstrcpynW(path, stream ? stream->path.c_str() : L"", size);
    // -1 means no stream, as 0 already means a stopped one.
    return stream ? (int)stream->state : -1;
}

__declspec(dllexport) DWORD WINAPI Double_CurrentStream(void)
{
    Locked held;
    Stream* stream = CurrentStream();
    return stream ? stream->handle : 0;
}

__declspec(dllexport) int WINAPI Double_OpenStreams(void)
{
    Locked held;
    int open = 0;
    for (const Stream& stream : streams) {
        if (!stream.freed)
            open++;
    }
    return open;
}

}  // extern "C"
