// Binding of the audio library "bass.dll", loaded at run time. Every export is
// looked up by name at the moment of its call; a call whose export is missing,
// or that comes before the library is loaded, is skipped and reads as 0.
#pragma once
#include "app/Object.h"

typedef void (CALLBACK *BassSyncProc)(DWORD sync, DWORD channel, DWORD data, DWORD user);

DWORD const BASS_ACTIVE_PLAYING = 1;
DWORD const BASS_ACTIVE_STALLED = 2;
DWORD const BASS_ACTIVE_PAUSED = 3;
DWORD const BASS_STREAM_AUTOFREE = 0x40000;
DWORD const BASS_UNICODE = 0x80000000;
DWORD const BASS_SYNC_END_ONCE = 0x8000000A;
DWORD const BASS_SYNC_POS_ONCE = 0x80000000;  // at position 0: when the stream starts being heard

class BassLibrary : public Object {
public:
    BassLibrary();
    ~BassLibrary();  // BASS_Free, then FreeLibrary

    HMODULE module;

    bool Ensure();

    BOOL Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* clsid);
    BOOL Free();
    DWORD StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
    BOOL StreamFree(DWORD handle);
    BOOL ChannelPlay(DWORD handle, BOOL restart);
    BOOL ChannelPause(DWORD handle);
    DWORD ChannelIsActive(DWORD handle);
    BOOL ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
    DWORD ChannelSetSync(DWORD handle, DWORD type, ULONGLONG param, BassSyncProc proc, DWORD user);
    BOOL ChannelRemoveSync(DWORD handle, DWORD sync);
    // BASS_ChannelGetLength or BASS_ChannelGetPosition by name, in bytes of the stream's sound
    // (mode 0); all ones when the call fails or is skipped.
    ULONGLONG ChannelBytes(const char* name, DWORD handle);
    BOOL ChannelSetPosition(DWORD handle, ULONGLONG pos, DWORD mode);
    double ChannelBytes2Seconds(DWORD handle, ULONGLONG pos);  // negative when it fails or is skipped
    ULONGLONG ChannelSeconds2Bytes(DWORD handle, double seconds);
    // Our library's own: the track's line by format, 0 when it has none or the library
    // lacks the export.
    DWORD KivFormatTrackText(const wchar_t* path, DWORD codePage, const wchar_t* format, wchar_t* text,
                             DWORD capacity);

private:
    // The export's address, looked up now; null when it or the library is missing.
    void* Export(const char* name) const;
};
