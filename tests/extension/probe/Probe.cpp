// Probe extension module for the host's tests: a "kiv.dll" that records every
// DllWndProc call in probe-log.txt beside itself and, on each event, runs the
// host requests that probe-script.txt beside itself lists for that event,
// logging what they answered. The script is read anew at every event.
//
// Script lines (UTF-8):
//   refuse-attach N        refuse the first N attaches found in the log
//   [attach] [show] [trackstarted] [detach]   requests below run on that event
//   count | current W | audiomodule | modified | save
//   insertfile POS PATH | insertfolder POS PATH
//   gettrack INDEX null|CAP [static|callerstack]   null text asks for the
//                          length only; the record in the probe's image, or,
//                          for a threaded request, on the waiting thread's stack
//   raw MSG WPARAM LPARAM              any message with any numbers
//   thread REQUEST                     the request sent from a worker thread
#include "../../support/TextLines.h"
#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

UINT const PLUGIN_ATTACH = 0x8100;
UINT const PLUGIN_DETACH = 0x8101;
UINT const PLUGIN_SHOW = 0x8102;
UINT const PLUGIN_TRACKSTARTED = 0x8103;
UINT const HOST_GETAUDIOMODULE = 0x8202;
UINT const HOST_GETCURRENT = 0x8203;
UINT const HOST_GETTRACK = 0x8204;
UINT const HOST_GETCOUNT = 0x8205;
UINT const HOST_INSERTFILE = 0x8206;
UINT const HOST_INSERTFOLDER = 0x8207;
UINT const HOST_SAVEPLAYLIST = 0x8208;
UINT const HOST_ISMODIFIED = 0x8209;

struct TrackInfoRequest {
    int index;
    wchar_t* text;
    int textLength;
    DWORD isCurrent;
};
static_assert(sizeof(TrackInfoRequest) == 16, "the host's record layout");

HMODULE self;
HWND host;
// A record and buffer in the probe's own image, as a module with static
// storage would pass them.
TrackInfoRequest staticRequest;
wchar_t staticText[64];
// A record on the stack of the thread that started a worker, for requests the
// worker sends with it ("callerstack").
TrackInfoRequest* callerRecord;

std::wstring Beside(const wchar_t* name)
{
    wchar_t path[MAX_PATH * 2] = {0};
    GetModuleFileNameW(self, path, MAX_PATH * 2);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

std::string Utf8(const wchar_t* text, int length = -1)
{
    if (length == 0)
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, 0, 0, 0, 0);
    std::string out(size > 0 ? size : 0, 0);
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, 0, 0);
    if (length < 0 && !out.empty())
        out.resize(out.size() - 1);
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), 0, 0);
    std::wstring out(size, 0);
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size);
    return out;
}

std::string ReadFileText(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                              OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, 0);
    bytes.resize(size);
    DWORD read = 0;
    if (size)
        ReadFile(file, &bytes[0], size, &read, 0);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

// One line appended and the file closed again, so the log is complete even
// when the process ends without warning.
void Log(const std::string& line)
{
    HANDLE file = CreateFileW(Beside(L"probe-log.txt").c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_ALWAYS, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, 0);
    CloseHandle(file);
}

std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

LRESULT Ask(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(host, message, wParam, lParam);
}

// "gettrack INDEX null|CAP [static]": the record starts with marker values, the
// buffer with '#' and four more '#' behind it, so the log shows exactly what
// the host wrote.
std::string GetTrack(const std::string& arguments)
{
    char capacity[32] = {0}, where[32] = {0};
    int index = 0;
    sscanf(arguments.c_str(), "%d %31s %31s", &index, capacity, where);
    bool useStatic = strcmp(where, "static") == 0;
    bool lengthOnly = strcmp(capacity, "null") == 0;
    int units = lengthOnly ? 0 : atoi(capacity);
    int room = units > 0 ? units : 0;
    int span = room + 4;
    if (useStatic && span > 64)
        return "static-too-long";
    std::vector<wchar_t> heapText(span, L'#');
    wchar_t* text = useStatic ? staticText : &heapText[0];
    for (int i = 0; i < span; i++)
        text[i] = L'#';
    TrackInfoRequest local;
    TrackInfoRequest* request = useStatic ? &staticRequest : &local;
    if (strcmp(where, "callerstack") == 0 && callerRecord)
        request = callerRecord;
    request->index = index;
    request->text = lengthOnly ? 0 : text;
    request->textLength = lengthOnly ? 0x7777 : units;
    request->isCurrent = 0x5555;
    TrackInfoRequest before = *request;
    LRESULT result = Ask(HOST_GETTRACK, 0, (LPARAM)request);
    bool recordSame = memcmp(&before, request, sizeof(before)) == 0;
    int received = 0;
    while (received < room && text[received] != 0)
        received++;
    int hashes = 0;
    for (int i = 0; i < span; i++)
        hashes += text[i] == L'#';
    bool bufferSame = hashes == span;
    std::string shown = lengthOnly ? "-" : "\"" + Utf8(text, received) + "\"";
    bool terminated = received < room;
    bool tailKept = true;
    for (int i = room; i < span; i++)
        tailKept = tailKept && text[i] == L'#';
    return Format("= %ld textLength=%d isCurrent=%lu text=%s terminated=%d tail=%s untouched=%d",
                  (long)result, request->textLength, (unsigned long)request->isCurrent,
                  shown.c_str(), terminated ? 1 : 0, tailKept ? "kept" : "broken",
                  recordSame && bufferSame ? 1 : 0);
}

std::string RunRequest(const std::string& line)
{
    std::string name = line.substr(0, line.find(' '));
    std::string rest = line.size() > name.size() ? line.substr(name.size() + 1) : std::string();
    if (name == "count")
        return Format("= %ld", (long)Ask(HOST_GETCOUNT, 0, 0));
    if (name == "current")
        return Format("= %ld", (long)Ask(HOST_GETCURRENT, strtoul(rest.c_str(), 0, 0), 0));
    if (name == "modified")
        return Format("= %ld", (long)Ask(HOST_ISMODIFIED, 0, 0));
    if (name == "save")
        return Format("= %ld", (long)Ask(HOST_SAVEPLAYLIST, 0, 0));
    if (name == "audiomodule") {
        LRESULT module = Ask(HOST_GETAUDIOMODULE, 0, 0);
        HMODULE loaded = GetModuleHandleW(L"bass.dll");
        if (!module)
            return "= null";
        return Format("= set same=%d", (HMODULE)module == loaded ? 1 : 0);
    }
    if (name == "insertfile" || name == "insertfolder") {
        int position = (int)strtol(rest.c_str(), 0, 0);
        size_t space = rest.find(' ');
        std::wstring path = Wide(space == std::string::npos ? std::string() : rest.substr(space + 1));
        UINT message = name == "insertfile" ? HOST_INSERTFILE : HOST_INSERTFOLDER;
        return Format("= %ld", (long)Ask(message, (WPARAM)position, (LPARAM)path.c_str()));
    }
    if (name == "gettrack")
        return GetTrack(rest);
    if (name == "raw") {
        char a[32] = {0}, b[32] = {0}, c[32] = {0};
        sscanf(rest.c_str(), "%31s %31s %31s", a, b, c);
        return Format("= %ld", (long)Ask(strtoul(a, 0, 0), strtoul(b, 0, 0), strtoul(c, 0, 0)));
    }
    return "unknown";
}

struct ThreadJob {
    std::string line;
    std::string answer;
};

DWORD WINAPI ThreadMain(void* parameter)
{
    ThreadJob* job = (ThreadJob*)parameter;
    job->answer = RunRequest(job->line);
    return 0;
}

// Sent from a worker thread: the calling thread keeps taking sent messages
// while it waits, as the host's main thread must to answer them.
std::string RunOnThread(const std::string& line)
{
    ThreadJob job;
    job.line = line;
    TrackInfoRequest onThisStack = {0, 0, 0, 0};
    callerRecord = &onThisStack;
    HANDLE thread = CreateThread(0, 0, ThreadMain, &job, 0, 0);
    if (!thread)
        return "no-thread";
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        PeekMessageW(&message, 0, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread);
    callerRecord = 0;
    return job.answer;
}

void RunSection(const char* section)
{
    std::vector<std::string> lines = SplitLines(ReadFileText(Beside(L"probe-script.txt")), true);
    std::string header = std::string("[") + section + "]";
    bool inside = false;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            inside = line == header;
            continue;
        }
        if (!inside || line.empty())
            continue;
        bool threaded = line.compare(0, 7, "thread ") == 0;
        std::string request = threaded ? line.substr(7) : line;
        std::string answer = threaded ? RunOnThread(request) : RunRequest(request);
        Log("req " + line + " " + answer);
    }
}

bool RefuseThisAttach()
{
    int refusals = 0;
    for (const std::string& line : SplitLines(ReadFileText(Beside(L"probe-script.txt")), true))
        if (line.compare(0, 14, "refuse-attach ") == 0)
            refusals = atoi(line.c_str() + 14);
    int earlier = 0;
    for (const std::string& line : SplitLines(ReadFileText(Beside(L"probe-log.txt")), true))
        if (line.compare(0, 9, "call 8100") == 0)
            earlier++;
    // The log already holds this attach's own line.
    return earlier <= refusals;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        DisableThreadLibraryCalls(instance);
        Log("load");
    } else if (reason == DLL_PROCESS_DETACH) {
        Log(reserved ? "unload process-exit" : "unload freelibrary");
    }
    return TRUE;
}

extern "C" LRESULT CALLBACK DllWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    host = window;
    Log(Format("call %04X %lX %lX hwnd=%lX", message, (unsigned long)wParam, (unsigned long)lParam,
               (unsigned long)(UINT_PTR)window));
    switch (message) {
    case PLUGIN_ATTACH: {
        RunSection("attach");
        bool accept = !RefuseThisAttach();
        Log(accept ? "attach accepted" : "attach refused");
        return accept ? 1 : 0;
    }
    case PLUGIN_SHOW: RunSection("show"); break;
    case PLUGIN_TRACKSTARTED: RunSection("trackstarted"); break;
    case PLUGIN_DETACH: RunSection("detach"); break;
    }
    return 0;
}
