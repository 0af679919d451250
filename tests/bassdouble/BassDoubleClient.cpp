// In-process access to the scripted bass.dll double.
#include "bassdouble/BassDoubleClient.h"
#include "support/TextLines.h"
#include <stdlib.h>

// Reaches the double's control exports from a test by looking each up by name at every call, so
// the test needs no import library. Load has to succeed first; until then the calls do nothing or
// return an empty list, 0 or -1. The recorded calls travel as text: Calls fetches the whole log
// and ParseDoubleLog turns each line into a DoubleCall.
bool BassDoubleClient::Load()
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(0, path, MAX_PATH * 2);
    std::wstring folder(path, n);
    folder.erase(folder.rfind(L'\\') + 1);
    // Loading once keeps repeated Load calls from adding references to the DLL.
    if (!module)
        module = LoadLibraryW((folder + L"bass.dll").c_str());
    return module != 0;
}

void* BassDoubleClient::Find(const char* name) const
{
    return module ? (void*)GetProcAddress(module, name) : 0;
}

void BassDoubleClient::Reset()
{
    typedef void (WINAPI *Call)();
    if (Call call = (Call)Find("Double_Reset"))
        call();
}

void BassDoubleClient::Script(const wchar_t* key, const wchar_t* value)
{
    typedef void (WINAPI *Call)(const wchar_t*, const wchar_t*);
    if (Call call = (Call)Find("Double_Script"))
        call(key, value);
}

std::vector<DoubleCall> BassDoubleClient::Calls() const
{
    typedef int (WINAPI *Call)(char*, int);
    Call call = (Call)Find("Double_GetLog");
    if (!call)
        return std::vector<DoubleCall>();
    // The first call only asks for the length. Lines logged between the two calls are left out,
    // because the copy stops at the length asked for; the extra byte is for the terminator, which
    // resize then drops.
    int length = call(0, 0);
    std::string log(length + 1, '\0');
    call(&log[0], length + 1);
    log.resize(length);
    return ParseDoubleLog(log);
}

std::vector<DoubleCall> BassDoubleClient::Calls(const char* name) const
{
    std::vector<DoubleCall> all = Calls();
    std::vector<DoubleCall> some;
    for (const DoubleCall& call : all) {
        if (call.name == name)
            some.push_back(call);
    }
    return some;
}

DWORD BassDoubleClient::HearStart()
{
    typedef DWORD (WINAPI *Call)();
    Call call = (Call)Find("Double_HearStart");
    return call ? call() : 0;
}

DWORD BassDoubleClient::EndStream()
{
    typedef DWORD (WINAPI *Call)();
    Call call = (Call)Find("Double_EndStream");
    return call ? call() : 0;
}

// Returns -1 both when there is no stream and when the export is not found; in the second case
// *path is left alone. Paths are cut at 1023 characters.
int BassDoubleClient::Current(std::wstring* path) const
{
    typedef int (WINAPI *Call)(wchar_t*, int);
    Call call = (Call)Find("Double_Current");
    if (!call)
        return -1;
    wchar_t text[1024];
    int state = call(text, 1024);
    if (path)
        *path = text;
    return state;
}

DWORD BassDoubleClient::CurrentStream() const
{
    typedef DWORD (WINAPI *Call)();
    Call call = (Call)Find("Double_CurrentStream");
    return call ? call() : 0;
}

int BassDoubleClient::OpenStreams() const
{
    typedef int (WINAPI *Call)();
    Call call = (Call)Find("Double_OpenStreams");
    return call ? call() : 0;
}

std::vector<DoubleCall> ParseDoubleLog(const std::string& log)
{
    std::vector<DoubleCall> calls;
    for (const std::string& line : SplitLines(log)) {
        // The first " = " is the separator, because the name and words before it contain none; a
        // path with " = " in it stays whole in the tail.
        size_t equals = line.find(" = ");
        if (equals == std::string::npos)
            continue;
        DoubleCall call;
        std::string head = line.substr(0, equals);
        size_t space = head.find(' ');
        call.name = head.substr(0, space);
        while (space != std::string::npos) {
            // At the last word next is npos, and the oversized count makes substr run to the end
            // of head.
            size_t next = head.find(' ', space + 1);
            call.words.push_back((DWORD)strtoul(head.substr(space + 1, next - space - 1).c_str(), 0, 16));
            space = next;
        }
        std::string tail = line.substr(equals + 3);
        call.result = (DWORD)strtoul(tail.c_str(), 0, 16);
        size_t quote = tail.find('"');
        if (quote != std::string::npos && tail.size() > quote + 1) {
            // Drops both quotes: for 0x00010001 "a.ogg" the tail has 18 characters and the quote
            // is at 11, so 18 - 11 - 2 = 5 characters are taken from index 12. The closing quote
            // must be the line's last character.
            std::string text = tail.substr(quote + 1, tail.size() - quote - 2);
            int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), 0, 0);
            call.text.assign(n, L'\0');
            if (n > 0)
                MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &call.text[0], n);
        }
        calls.push_back(call);
    }
    return calls;
}
