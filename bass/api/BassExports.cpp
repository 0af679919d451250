// The exported functions of bass.dll: stdcall, exported under their plain names (bass.def).
#include "engine/Engine.h"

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

}  // extern "C"
