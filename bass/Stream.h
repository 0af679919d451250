// One stream: its source, decoder and the decoded sound waiting to be mixed, with the play
// state and the syncs set on it. All members are guarded by the engine's lock.
#pragma once
#include "ByteSource.h"
#include "Decoder.h"
#include "Downmix.h"
#include "OutputDevice.h"
#include "Resampler.h"
#include <windows.h>

typedef void(CALLBACK SyncProc)(DWORD sync, DWORD channel, DWORD data, DWORD user);

struct SyncEntry {
    DWORD handle;
    bool oneTime;
    SyncProc *proc;
    DWORD user;
};

enum StreamState { STREAM_STOPPED, STREAM_PLAYING, STREAM_PAUSED };

class Stream {
public:
    ~Stream();
    // Takes ownership of source and decoder; null (and both freed) when memory runs out.
    static Stream *Create(ByteSource *source, Decoder *decoder, int deviceRate, DWORD flags);

    // Back to the first frame with nothing decoded or in flight.
    void Rewind();
    // Makes at least frames frames ready to mix unless the decoder ends first; returns the frames ready.
    int Prepare(int frames);
    // Adds up to frames ready frames into acc (stereo) with volume and pan; returns the frames taken.
    int MixInto(float *acc, int frames);
    // Frames mixed but not yet heard go back to be mixed again (after the device dropped them).
    void Requeue();
    bool HasUnheard() const { return consumed_ > heard_; }
    // The decoder has ended and every decoded frame has been heard.
    bool FullyHeard() const { return decoderEnded_ && heard_ == written_; }
    // The decoder has ended and every decoded frame has gone to the device.
    bool FullyConsumed() const { return decoderEnded_ && consumed_ == written_; }
    void Heard(int bufferIndex);
    // The first frames frames of a buffer were heard before the device dropped it.
    void HeardPart(int bufferIndex, int frames);
    void MarkInBuffer(int bufferIndex) { bufferEnd_[bufferIndex] = consumed_; }
    void ClearBuffers();

    bool AddSync(const SyncEntry &e);
    bool RemoveSync(DWORD sync);
    const SyncEntry *FindSync(DWORD sync) const;
    int SyncCount() const { return syncCount_; }
    const SyncEntry &SyncAt(int i) const { return syncs_[i]; }

    DWORD handle = 0;
    DWORD flags = 0;
    StreamState state = STREAM_STOPPED;
    bool endPending = false;   // the end was handed to the sync thread and not yet delivered
    DWORD generation = 0;      // bumped at every restart so an old end notice is recognised
    float volume = 1.0f;
    float pan = 0.0f;
    Stream *next = nullptr;

private:
    Stream() {}
    int Decode();

    ByteSource *source_ = nullptr;
    Decoder *decoder_ = nullptr;
    Resampler resampler_;
    Downmix downmix_;
    float *decoded_ = nullptr;  // one chunk of decoder output, decoder channels
    float *stereo_ = nullptr;   // the same chunk in stereo
    float *resampled_ = nullptr;
    float *ring_ = nullptr;     // stereo frames at the device rate
    int deviceRate_ = 44100;
    uint32_t ringFrames_ = 0;
    uint64_t written_ = 0, consumed_ = 0, heard_ = 0;
    int64_t bufferEnd_[kDeviceBuffers];
    bool decoderEnded_ = false;
    bool decoderUsed_ = false;
    SyncEntry *syncs_ = nullptr;
    int syncCount_ = 0, syncCap_ = 0;
};
