// Plays the playlist's current track: at most one stream, start, resume,
// pause, stop, and the end-of-track notice from the audio library.
#pragma once
#include "app/Object.h"

class Player : public Object {
public:
    Player();

    int initType;
    bool mute;
    int playMode;
    DWORD channel;
    int volume;
    DWORD sync;  // the end sync of channel, to recognise stale end notices

    void PlayCurrent();
    bool CreateStream(const wchar_t* path);
    void Stop();
    void Pause();
    void FreeStream();  // frees channel and forgets it
};

void PlayCommand();
void CALLBACK EndSyncProc(DWORD sync, DWORD channel, DWORD data, DWORD user);
void OnTrackEnd(DWORD sync);
