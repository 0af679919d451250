// The exported functions of bass.dll: stdcall, exported under their plain names (bass.def).
#include "engine/Engine.h"
#include "io/PointerCheck.h"
#include "tags/TrackInfo.h"
#include "tags/TrackText.h"
#include <stddef.h>
#include <string.h>

static Engine engine;

extern "C" {

BOOL WINAPI BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const GUID *clsid)
{
    (void)flags;
    (void)win;
    (void)clsid;
    return engine.Init(device, freq);
}

BOOL WINAPI BASS_Free(void)
{
    return engine.Free();
}

DWORD WINAPI BASS_StreamCreateFile(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD flags)
{
    return engine.CreateStream(mem, file, offset, length, flags);
}

BOOL WINAPI BASS_StreamFree(DWORD handle)
{
    return engine.FreeStream(handle);
}

BOOL WINAPI BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    return engine.Play(handle, restart);
}

BOOL WINAPI BASS_ChannelPause(DWORD handle)
{
    return engine.Pause(handle);
}

DWORD WINAPI BASS_ChannelIsActive(DWORD handle)
{
    return engine.IsActive(handle);
}

BOOL WINAPI BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    return engine.SetAttributes(handle, freq, volume, pan);
}

// The 64-bit param takes two stack words: the position of a position sync.
DWORD WINAPI BASS_ChannelSetSync(DWORD handle, DWORD type, unsigned long long param, SyncProc *proc, DWORD user)
{
    return engine.SetSync(handle, type, param, proc, user);
}

BOOL WINAPI BASS_ChannelRemoveSync(DWORD handle, DWORD sync)
{
    return engine.RemoveSync(handle, sync);
}

// Positions are bytes of the stream's sound as 16-bit samples, channels interleaved (mode 0).
QWORD WINAPI BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    return engine.GetLength(handle, mode);
}

QWORD WINAPI BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    return engine.GetPosition(handle, mode);
}

BOOL WINAPI BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    return engine.SetPosition(handle, pos, mode);
}

double WINAPI BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    return engine.Bytes2Seconds(handle, pos);
}

QWORD WINAPI BASS_ChannelSeconds2Bytes(DWORD handle, double seconds)
{
    return engine.Seconds2Bytes(handle, seconds);
}

// Track information, exports of this library alone (the Kiv prefix says so). Paths are
// UTF-16 and read up to 32767 units; a code page of 0 means the user's ANSI code page.
static const size_t kMaxPathUnits = 32767;
static const size_t kMaxFormatUnits = 4096;
static const DWORD kMaxTextUnits = 65536;
// format and flags: a record smaller than that holds nothing worth filling.
static const DWORD kMinRecordBytes = 8;

// The record's layout is published: new fields only ever go at its end.
static_assert(offsetof(TrackInfo, title) == 8 && offsetof(TrackInfo, artist) == 520 &&
                  offsetof(TrackInfo, track) == 2056 && offsetof(TrackInfo, trackNumber) == 2120 &&
                  offsetof(TrackInfo, lengthMs) == 2124 && offsetof(TrackInfo, sampleRate) == 2128 &&
                  offsetof(TrackInfo, lengthSamples) == 2136 && sizeof(TrackInfo) == 2144,
              "the documented record");

static bool ReadInfo(const wchar_t *path, DWORD codePage, TrackInfo &info)
{
    if (!IsReadableString(path, true, kMaxPathUnits))
        return false;
    ReadTrackInfoFromFile(path, codePage ? codePage : GetACP(), info);
    return true;
}

// Fills the first recordSize bytes of the caller's TrackInfo (at most the library's own
// record) and answers how many it filled: a caller built with a shorter record gets its
// part, a longer one learns where this library's record ends. 0, writing nothing, for an
// unreadable path or a record that is not writable or shorter than 8 bytes. A file that
// cannot be read or is of no known format gives a record with empty texts.
DWORD WINAPI BASS_KivGetTrackInfo(const wchar_t *path, DWORD codePage, void *record, DWORD recordSize)
{
    if (recordSize < kMinRecordBytes || !IsWritableRange(record, recordSize))
        return 0;
    TrackInfo info;
    if (!ReadInfo(path, codePage, info))
        return 0;
    DWORD filled = recordSize < sizeof info ? recordSize : (DWORD)sizeof info;
    memcpy(record, &info, filled);
    return filled;
}

// The track's line by format (%title% %artist% %album% %track% %filename%) into text, at
// most capacity units with the terminator, cut at a character boundary; answers its length.
// 0, with text empty where it is writable, when every field of the format is missing (the
// caller shows the file name), and for an unreadable path or format or an unwritable text.
DWORD WINAPI BASS_KivFormatTrackText(const wchar_t *path, DWORD codePage, const wchar_t *format, wchar_t *text,
                                     DWORD capacity)
{
    if (capacity == 0 || capacity > kMaxTextUnits || !IsWritableRange(text, capacity * sizeof(wchar_t)))
        return 0;
    text[0] = 0;
    if (!IsReadableString(format, true, kMaxFormatUnits))
        return 0;
    TrackInfo info;
    if (!ReadInfo(path, codePage, info))
        return 0;
    const wchar_t *name = path;
    for (const wchar_t *at = path; *at; at++)
        if (*at == '\\' || *at == '/')
            name = at + 1;
    return (DWORD)FormatTrackText(info, name, format, text, (int)capacity);
}

}  // extern "C"
