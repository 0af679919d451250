// The library's state behind the exported functions: the output device, the mixer thread, the
// sync thread, a decoder thread per stream and the table of streams. One lock guards the shared
// state; it is held only for short steps: no user code, no decode and no file read runs under it.
// Its work is spread by concern: EngineSetup (Init, Free), EngineStreams (the table of streams),
// EngineControl (play, pause, attributes), EngineTail (the end's last buffers), EngineSyncs,
// EngineMixer and EngineDecoders (the threads).
#pragma once
#include "io/Lock.h"
#include "output/OutputDevice.h"
#include "engine/Stream.h"
#include "engine/TailSound.h"
#include <windows.h>

// A 64-bit position or length, as the exports take and give them.
typedef unsigned long long QWORD;

const DWORD kFlagAutoFree = 0x40000;
const DWORD kFlagUnicode = 0x80000000;
const DWORD kSyncOneTime = 0x80000000;

struct EndNotice;
struct SyncThreadState;
struct MixerThreadState;

class Engine {
public:
    BOOL Init(int device, DWORD freq);
    BOOL Free();
    DWORD CreateStream(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD flags);
    // Adds a stream over a decoder that is open already (ownership of both passes); 0 on failure.
    // memory is the source when it reads the caller's memory, which the stream lets go at its free.
    DWORD AddStream(ByteSource *source, Decoder *decoder, DWORD flags, CallerMemorySource *memory = nullptr);
    BOOL FreeStream(DWORD handle);
    BOOL Play(DWORD handle, BOOL restart);
    BOOL Pause(DWORD handle);
    DWORD IsActive(DWORD handle);
    BOOL SetAttributes(DWORD handle, int freq, int volume, int pan);
    DWORD SetSync(DWORD handle, DWORD type, unsigned long long param, SyncProc *proc, DWORD user);
    BOOL RemoveSync(DWORD handle, DWORD sync);
    // EngineSeek.cpp: positions in bytes of 16-bit interleaved samples (mode 0 only).
    QWORD GetLength(DWORD handle, DWORD mode);
    QWORD GetPosition(DWORD handle, DWORD mode);
    BOOL SetPosition(DWORD handle, QWORD pos, DWORD mode);
    double Bytes2Seconds(DWORD handle, QWORD pos);
    QWORD Seconds2Bytes(DWORD handle, double seconds);

    // Thread bodies (EngineMixer.cpp, EngineSyncs.cpp, EngineDecoders.cpp).
    void MixerMain(MixerThreadState *t);
    void SyncMain(SyncThreadState *t);
    void DecoderMain(Stream *s);

private:
    Stream *Find(DWORD handle) const;
    bool Unlink(Stream *s);
    void RequestFlush();
    HANDLE CallbackToWaitFor(DWORD sync, DWORD stream);
    static void WaitForCallback(HANDLE idle);
    void MixCycle(MixerThreadState *t);
    void MixOneBuffer(int index, bool silence, bool fadeOnly = false);
    void QueueMixed(int index, int frames);
    void SeekFading();
    bool KeepHandedOn();
    void TailBufferHeard(int index);
    void TakeTail(DWORD ended);
    void CutTailSound();
    void DropParkedTail(DWORD paused);
    bool AnyFading() const;
    DWORD AddStream(ByteSource *source, Decoder *decoder, DWORD flags, CallerMemorySource *memory, int rate,
                    DWORD serial);
    bool CanMixNext() const;
    bool StartDecoder(Stream *s);
    void WakeDecoder(Stream *s);
    void Release(Stream *s);
    int NextToWaitFor(bool *precise) const;
    void QueueNotice(Stream *s, SyncKind kind);
    void Deliver(SyncThreadState *t, const EndNotice &n);
    bool AnyPlaying() const;
    bool OthersPlaying(const Stream *than) const;
    void EndConsumedStreams();
    void ReleaseFaded(bool mixing);
    void NoticeStartsHeard();
    void StartHeard(Stream *s);
    void ReportDueEnds();
    void CutTail();
    void ClaimTail();
    bool TakeTailClaim();
    void StopThreads(MixerThreadState *mixer, SyncThreadState *syncs);

    CriticalSection lock_;
    bool initialised_ = false;
    DWORD initSerial_ = 0;
    int rate_ = 44100;
    int framesPerBuffer_ = 441;
    int fadeFrames_ = 220;  // a cut's fade-out: 5 ms
    OutputDevice *device_ = nullptr;
    SampleFormat format_;  // what the device takes
    uint32_t ditherSeed_ = 1;
    uint8_t *buffers_[kDeviceBuffers] = {};
    float *acc_ = nullptr;
    int head_ = 0, queued_ = 0;
    bool endsStream_[kDeviceBuffers] = {};  // a stream's last sample is in this queued buffer
    bool startsNext_[kDeviceBuffers] = {};  // a stream's first sample is in the buffer after this one
    // The queue ends with the last sample of a stream that played to its end, and nothing is
    // queued after it: a stream played now follows right on it, sample for sample.
    bool tailOpen_ = false;
    DWORD tailStream_ = 0;     // the stream that ended there, also once it is freed
    DWORD tailClaimedAt_ = 0;  // when a call last named that stream (the end being handled)
    LONG tailClaimedMessage_ = 0;  // the time of the message the caller handled then
    bool tailClaimed_ = false;
    bool restartAfterTail_ = false;  // a stream waits for the tail to play out, then a reset
    TailSound tail_;  // its sound, which a cut fades and a pause parks
    DWORD tailPausedFor_ = 0;  // a stream paused before its first frame was heard, the mixer to act
    // Where the device cannot cut (waveOut, the silent device), a pause of a stream queued behind a
    // tail has the device hold what is queued, and Play of the same stream lets it go on: the
    // sound resumes with the sample after the last one heard. Any other change to the queue (a
    // flush) lets go of the hold, as does a long pause.
    DWORD heldStream_ = 0;  // the paused stream the queue is held for
    DWORD pauseFlushFor_ = 0;  // the flush asked for by a Pause of this stream, not yet done
    bool holdWanted_ = false, resumeWanted_ = false;  // for the mixer thread, which owns the device
    bool held_ = false;
    DWORD heldSince_ = 0;
    bool flush_ = false;
    bool mixerStarved_ = false;  // the mixer waits for a decoder: its next step wakes the mixer
    bool cold_ = true;  // nothing was written since the device went idle
    DWORD warmUntil_ = 0;
    // After a pause's fade the device is kept warm only briefly: the pause may be long, and a
    // Play soon after still finds it running.
    bool pauseWarm_ = false;
    DWORD pauseWarmUntil_ = 0;
    Stream *streams_ = nullptr;
    DWORD nextHandle_ = 0x10000;
    DWORD nextSync_ = 0x10000;
    MixerThreadState *mixer_ = nullptr;
    SyncThreadState *syncs_ = nullptr;
};
