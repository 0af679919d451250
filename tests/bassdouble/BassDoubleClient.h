// In-process access to the scripted bass.dll double: loads it from the test
// executable's folder and reads back the calls it recorded.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct DoubleCall {
    std::string name;          // "BASS_Init", ..., or "EndStream", "SYNCPROC", "Loaded"
    std::vector<DWORD> words;  // every 32-bit word passed, in order
    DWORD result;
    std::wstring text;         // the path of BASS_StreamCreateFile, else empty
};

class BassDoubleClient {
public:
    // Loads bass.dll from the folder of the test executable; false when absent.
    bool Load();
    void Reset();
    void Script(const wchar_t* key, const wchar_t* value);  // value null removes the key
    std::vector<DoubleCall> Calls() const;
    // Calls of one export only (name as in the log).
    std::vector<DoubleCall> Calls(const char* name) const;
    // Ends the current stream from a thread of the double and waits for it;
    // returns the stream's handle, 0 when there was none.
    DWORD EndStream();
    DWORD HearStart();  // calls the current stream's position syncs (with PositionSyncs=1)
    // State of the newest stream not freed: -1 none, 0 stopped, 1 playing, 3 paused.
    int Current(std::wstring* path = 0) const;
    DWORD CurrentStream() const;
    int OpenStreams() const;

    HMODULE module = 0;

private:
    void* Find(const char* name) const;
};

std::vector<DoubleCall> ParseDoubleLog(const std::string& log);
