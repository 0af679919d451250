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
    // A track started at the end of the one before plays once that one's last buffers have
    // played: its notice waits for its start sync, and stays here until then.
    DWORD startSync;
    wchar_t* pendingNotice;
    // [Config] NoticeFormat, null when empty: the notice names the track by its tags.
    wchar_t* noticeFormat;
    int pendingIndex;
    bool followsEnd;  // PlayCurrent runs for the end of the track before
    bool skipping;    // a track that did not open is being skipped: no more notices
    // The track the stream plays was removed from the list: the track that
    // followed it is current, and is what play mode 1 plays at the end.
    bool currentGone;

    // False only when the current track's file did not open as a stream.
    bool PlayCurrent();
    bool CreateStream(const wchar_t* path);
    void Stop();
    void Pause();
    void FreeStream();  // frees channel and forgets it
    void Announce(const wchar_t* text, int index);

    // The current track's place in milliseconds (PlayerPosition.cpp): 0 when nothing is held
    // or the library cannot tell.
    int PositionMs();
    int LengthMs();
    // Seeks the held stream; false when there is none, the place lies before its start or past
    // its end, or the library cannot seek.
    bool SeekMs(int ms);
    // [Config] Resume: the place in the track saved at close, for the first Play after start-up
    // when that track (by id) is the one it starts.
    bool resume;
    int resumeMs;
    int resumeTrack;
};

void PlayCommand();
void CALLBACK EndSyncProc(DWORD sync, DWORD channel, DWORD data, DWORD user);
void OnTrackEnd(DWORD sync);
void CALLBACK StartSyncProc(DWORD sync, DWORD channel, DWORD data, DWORD user);
void OnTrackHeard(DWORD sync);
