// One stream: its source, decoder and the decoded sound waiting to be mixed, with the play
// state and the syncs set on it. Two sides share it. The decoding side (the stream's decoder
// thread) owns the source, the decoder and the conversion and runs them without the engine's
// lock; the mixing side and the exported calls touch only the ring's positions, the flags and
// the syncs, under the lock. The ring is the hand-over: the decoder writes past "written", the
// mixer reads from "consumed" up to it, and frames stay until the device reports them heard.
#pragma once
#include "io/ByteSource.h"
#include "decode/Decoder.h"
#include "dsp/Downmix.h"
#include "engine/HeardCount.h"
#include "output/OutputDevice.h"
#include "dsp/Resampler.h"
#include <windows.h>

class CallerMemorySource;

typedef void(CALLBACK SyncProc)(DWORD sync, DWORD channel, DWORD data, DWORD user);

// What a sync waits for: the stream's end, or its first frame being heard.
enum SyncKind { SYNC_AT_END, SYNC_AT_START };

struct SyncEntry {
    DWORD handle;
    SyncKind kind;
    bool oneTime;
    SyncProc *proc;
    DWORD user;
};

// A stream freed while it played fades out in the first buffer after the cut, then goes: it is
// no longer the caller's (no handle finds it) while it fades.
enum StreamState { STREAM_STOPPED, STREAM_PLAYING, STREAM_PAUSED, STREAM_FADING };

// One step of the decoding side, taken under the lock and run without it.
struct DecodeJob {
    DWORD serial;     // the rewind this step belongs to; a later rewind voids it
    bool rewind;      // the decoder goes back to its first frame (or to seekTo) first
    uint64_t seekTo;  // the source frame the rewind goes to
    uint64_t at;      // ring position of the first frame to write
    uint32_t room;    // frames the ring can take from there
};

class Stream {
public:
    ~Stream();
    // Takes ownership of source and decoder; null (and both freed) when memory runs out. The ring
    // holds two seconds of sound at the device rate, whatever that rate is.
    static Stream *Create(ByteSource *source, Decoder *decoder, int deviceRate, DWORD flags);

    // Decoding side. NextJob and Publish run under the lock (or while the stream is still its
    // creator's alone), RunJob without it.
    // The next step, or false when there is nothing to do (the ring is full or the decoder ended).
    bool NextJob(DecodeJob &job) const;
    // Decodes into the ring at job.at; returns the frames written and whether the decoder ended.
    int RunJob(const DecodeJob &job, bool *ended);
    // Makes what RunJob wrote visible to the mixer, unless a rewind came meanwhile.
    void Publish(const DecodeJob &job, int frames, bool ended);
    // The decoder is asleep and the mixer freed enough of the ring to be worth waking it.
    bool WantsDecoding() const;
    // A step of the decoder's work between reads (StreamSeek.cpp), without the lock; false when
    // it had none left.
    bool RunBackground();
    // Makes the decoder's latest idea of the length visible, under the lock.
    void PublishLength();

    // Mixing side and the exported calls, under the lock.
    // Back to the first frame with nothing in flight. True when the decoding side must start over
    // (the ring no longer holds the start).
    bool Rewind();
    // The stream can fill a buffer of frames frames now: it holds more than that, or all it ever will.
    bool ReadyFor(int frames) const { return decodedAll_ || written_ - consumed_ > (uint64_t)frames; }
    // Positions in source frames (StreamSeek.cpp). The sound starts again at frame, with
    // nothing in flight, as a rewind does; the decoding side seeks there.
    void Seek(uint64_t frame);
    // The source frame being heard: the one after the last the device reported played.
    uint64_t HeardFrame() const;
    // The length in source frames, -1 when unknown; *exact as Decoder::Length says.
    int64_t LengthFrames(bool *exact) const
    {
        *exact = lengthExact_;
        return length_;
    }
    int SourceChannels() const { return sourceChannels_; }
    int SourceRate() const { return sourceRate_; }
    // Adds up to frames ready frames into acc (stereo) with volume and pan; returns the frames taken.
    int MixInto(float *acc, int frames);
    // The same over frames frames from full volume to silence, from the first frame not heard;
    // one mixed again after a flush goes on where its heard part ended.
    int MixFadeOut(float *acc, int frames);
    // The next frames mixed rise from silence to full volume over frames frames (a resume after
    // a pause, the sound after a seek); the position is not moved, only the level ramps. Until
    // they are mixed, nothing of the rise was heard: a fade-out then has no level to fall from.
    void FadeInNext(int frames)
    {
        fadeInDue_ = true;
        fadeInFrames_ = frames;
        fadeInFrom_ = consumed_;
    }
    // Frames mixed but not yet heard go back to be mixed again (after the device dropped them).
    void Requeue();
    bool HasUnheard() const { return consumed_ > heard_.frames; }
    // The decoder has ended and every decoded frame has been heard.
    bool FullyHeard() const { return decodedAll_ && heard_.frames == written_; }
    // The decoder has ended and every decoded frame has gone to the device.
    bool FullyConsumed() const { return decodedAll_ && consumed_ == written_; }
    // Nothing of the stream has gone to the device since it was started (or requeued from there).
    // A seek is no start once the start was heard: the sound goes on within the stream. Sought
    // before that, the first frame heard from the seek counts as the start.
    bool AtStart() const { return consumed_ == 0 && !(seeked_ && startHeard); }
    bool HasSync(SyncKind kind) const;
    void Heard(int bufferIndex) { heard_.Heard(bufferIndex); }
    // The first frames frames of a buffer were heard before the device dropped it.
    void HeardPart(int bufferIndex, int frames) { heard_.HeardPart(bufferIndex, frames); }
    void MarkInBuffer(int bufferIndex) { heard_.Mark(bufferIndex, consumed_); }
    // Some of its frames are in buffer bufferIndex, queued and not yet heard.
    bool InBuffer(int bufferIndex) const { return heard_.In(bufferIndex); }

    bool AddSync(const SyncEntry &e);
    bool RemoveSync(DWORD sync);
    const SyncEntry *FindSync(DWORD sync) const;
    int SyncCount() const { return syncCount_; }
    const SyncEntry &SyncAt(int i) const { return syncs_[i]; }

    DWORD handle = 0;
    DWORD flags = 0;
    StreamState state = STREAM_STOPPED;
    bool endPending = false;   // the end was handed to the sync thread and not yet delivered
    int startBuffer = -1;      // the device buffer holding the first frame, until it is heard
    bool startHeard = false;   // since the last start from the first frame
    bool endDue = false;       // all queued, the end to be reported once the start is heard
    int fadeBuffer = -1;       // freed or paused while playing: the device buffer its fade-out is in
    bool pauseFadeDue = false; // paused while playing: its fade-out is still to be mixed
    // A seek of a playing stream waits for the mixer's next flush, which fades out what plays from
    // the first frame not heard before the stream goes to seekFrame.
    bool seekWanted = false;
    uint64_t seekFrame = 0;
    bool fadedOut = false;     // and that buffer has been heard: to be released
    DWORD generation = 0;      // bumped at every restart so an old end notice is recognised
    float volume = 1.0f;
    float pan = 0.0f;
    Stream *next = nullptr;
    // The decoder thread: its wake-up event, whether it sleeps on it, and whether the stream was
    // freed (unlinked from the engine); the thread deletes a freed stream once its step is over.
    HANDLE decoderWake = nullptr;
    bool decoderAsleep = false;
    bool freed = false;
    CallerMemorySource *callerMemory = nullptr;  // the source, when it reads the caller's memory

private:
    Stream() {}
    uint32_t Room() const { return ringFrames_ - (uint32_t)(written_ - heard_.frames); }

    // Decoding side only.
    ByteSource *source_ = nullptr;
    Decoder *decoder_ = nullptr;
    Resampler resampler_;
    Downmix downmix_;
    float *decoded_ = nullptr;  // one chunk of decoder output, decoder channels
    float *stereo_ = nullptr;   // the same chunk in stereo
    float *resampled_ = nullptr;
    int maxResampled_ = 0;      // frames resampled_ holds
    int deviceRate_ = 44100;
    DWORD decoderSerial_ = 0;   // the rewind the decoder's position belongs to
    bool decoderUsed_ = false;
    uint64_t sourceAt_ = 0;     // the source frame the decoder reads next
    int64_t decoderLength_ = -1;
    bool decoderLengthExact_ = false;

    // Shared, under the lock.
    float *ring_ = nullptr;     // stereo frames at the device rate
    uint32_t ringFrames_ = 0;
    uint32_t minRoom_ = 0;      // the least room worth a decode step
    DWORD serial_ = 0;          // bumped by every rewind that starts the decoding over
    uint64_t written_ = 0, consumed_ = 0;
    HeardCount heard_;
    bool decodedAll_ = false;
    // A fade-in: due at the next mix, then over fadeInFrames_ frames from ring position fadeInFrom_.
    bool fadeInDue_ = false;
    uint64_t fadeInFrom_ = 0;
    int fadeInFrames_ = 0;
    // A fade-out started at ring position fadeFrom_, and nothing mixed since but its own frames.
    bool fadeOpen_ = false;
    uint64_t fadeFrom_ = 0;
    // Where ring position 0 lies in the source, the frame the decoding side is to seek to
    // (with the serial), and whether the sound there came from a seek.
    uint64_t base_ = 0, seekTo_ = 0;
    bool seeked_ = false;
    int sourceRate_ = 44100, sourceChannels_ = 2;
    int64_t length_ = -1;
    bool lengthExact_ = false;
    SyncEntry *syncs_ = nullptr;
    int syncCount_ = 0, syncCap_ = 0;
};
