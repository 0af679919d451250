// Play, pause and the attributes of a stream: each changes the stream's state under the lock and
// tells the mixer, which owns the device, whether to reset the queue, hold it or go on from it.
#include "engine/Engine.h"
#include "engine/MixerThread.h"

static const DWORD kPauseWarmMs = 500;

void Engine::RequestFlush()
{
    flush_ = true;
    pauseFlushFor_ = 0;  // no longer the pause's alone
    if (mixer_)
        SetEvent(mixer_->wake);
}

BOOL Engine::Play(DWORD handle, BOOL restart)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s)
        return FALSE;
    if (s->state == STREAM_PLAYING && !restart)
        return TRUE;
    bool fresh = restart || s->FullyConsumed();
    if (fresh) {
        if (s->Rewind())
            WakeDecoder(s);
        s->generation++;
        s->endPending = false;
        s->endDue = false;
        s->seekWanted = false;
        DropParkedTail(handle);
    }
    bool wasPaused = s->state == STREAM_PAUSED;
    s->state = STREAM_PLAYING;
    if (!fresh && handle == heldStream_ && !OthersPlaying(s)) {
        // On from the held queue; a pause the mixer has not yet acted on is simply taken back.
        heldStream_ = 0;
        if (holdWanted_)
            holdWanted_ = false;
        else
            resumeWanted_ = true;
        SetEvent(mixer_->wake);
        return TRUE;
    }
    if (!fresh && wasPaused) {
        if (s->pauseFadeDue && flush_ && pauseFlushFor_ == handle) {
            // The pause is taken back before the mixer acted on it: nothing was cut.
            s->pauseFadeDue = false;
            flush_ = false;
            pauseFlushFor_ = 0;
            if (tailPausedFor_ == handle)
                tailPausedFor_ = 0;
            return TRUE;
        }
        // On from the sample after the last one heard (the last of the fade-out), rising from
        // silence; right after the fade when the queue still ends with it, else at once. Paused
        // behind a tail, the tail's rest goes on so, and the stream follows its last sample.
        s->pauseFadeDue = false;
        if (tail_.parkedFor == handle && !OthersPlaying(s)) {
            tail_.parkedFor = 0;
            tail_.resumed = true;
            tail_.FadeInNext(fadeFrames_);
        } else {
            DropParkedTail(handle);
            s->FadeInNext(fadeFrames_);
        }
        if (tailOpen_ && !OthersPlaying(s)) {
            tailOpen_ = false;
            SetEvent(mixer_->wake);
        } else {
            RequestFlush();
        }
        return TRUE;
    }
    if (fresh && tailOpen_ && !OthersPlaying(s)) {
        // Right after the last sample of the stream that ended, with nothing between; on an
        // endpoint opened again, once that has played out, from a reset device.
        if (device_->Reopened())
            restartAfterTail_ = true;
        else
            tailOpen_ = false;
        SetEvent(mixer_->wake);
    } else {
        RequestFlush();  // start now instead of behind the buffers already queued
    }
    return TRUE;
}

bool Engine::OthersPlaying(const Stream *than) const
{
    for (Stream *s = streams_; s; s = s->next)
        if (s != than && s->state == STREAM_PLAYING)
            return true;
    return false;
}

BOOL Engine::Pause(DWORD handle)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s || s->state != STREAM_PLAYING) {
        tailClaimed_ = false;
        CutTail();
        return FALSE;
    }
    s->state = STREAM_PAUSED;
    if (!AnyPlaying() && !flush_ && queued_ > 0 && !s->startHeard && !device_->CanCut()) {
        // Its first frame is not heard yet: it is queued behind the last buffers of the track
        // before it. A device that cannot cut what it was handed holds them as they are (it stops
        // at once, without a fade), so the join stays exact after the pause.
        heldStream_ = handle;
        holdWanted_ = true;
        SetEvent(mixer_->wake);
    } else {
        // Faded out over a few milliseconds from the first frame not heard, after which the queue
        // ends: the device plays out the fade and then lets go of the endpoint as it does when
        // idle, and Play goes on from the frame after the fade's last, which the engine mixed
        // itself, so no clock reading decides where.
        // Of a stream whose first frame is not heard yet, queued behind the last buffers of the
        // track before it, the tail fades instead, and its rest waits for the stream's Play.
        bool own = !flush_;
        s->pauseFadeDue = true;
        if (!s->startHeard)
            tailPausedFor_ = handle;
        pauseWarm_ = true;
        pauseWarmUntil_ = GetTickCount() + kPauseWarmMs;
        RequestFlush();
        if (own)
            pauseFlushFor_ = handle;
    }
    return TRUE;
}

DWORD Engine::IsActive(DWORD handle)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s)
        return 0;
    switch (s->state) {
    case STREAM_PLAYING:
        return 1;
    case STREAM_PAUSED:
        return 3;
    default:
        return 0;
    }
}

// The rate word is accepted and left alone: streams always play at their own rate, so a
// caller that passes 44100 for every file does not detune 48 kHz ones.
BOOL Engine::SetAttributes(DWORD handle, int freq, int volume, int pan)
{
    (void)freq;
    if (volume < -1 || volume > 100 || pan < -101 || pan > 100)
        return FALSE;
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s)
        return FALSE;
    if (volume >= 0)
        s->volume = volume / 100.0f;
    if (pan != -101)
        s->pan = pan / 100.0f;
    return TRUE;
}
