// The mixer thread: it sleeps until the device completes a buffer, a call changes something or a
// decoder it waits for has published, then notes what was heard and refills the device's queue
// from the streams' rings. It never decodes: the decoder threads fill the rings, and the mixer
// wakes one when a quarter of its ring is free. A stream's end is reported as soon as its last
// sample is queued, and when no other stream plays the queue then ends with that sample: a
// stream played before it is heard follows right on it (gapless), and the start of each stream
// is reported when it is heard. Between tracks it keeps the device fed with silence for a while,
// so the next track starts on a running device instead of one that has to start up again. A
// stream freed while it plays (a Stop, a Next by hand) is not cut in one sample: it fades out over
// the first 5 ms after the cut, from the first frame not heard; so does what is queued of a stream
// that has ended (its tail, whose sound the engine keeps itself), and a stream of which nothing was
// heard yet has nothing to fade.
#include "engine/Engine.h"
#include "engine/MixerThread.h"
#include "dsp/OutputSamples.h"
#include <objbase.h>
#include <string.h>

static const DWORD kWarmMs = 3000;
// A pause holds the device this long at most; one longer lets it go, and Play then starts again
// from what the device's clock says was heard.
static const DWORD kHoldMs = 30000;
// The mixer refills the ring when only this many buffers are left to play, so it wakes once for
// several buffers, not once for each; what is left still covers a late wake-up.
static const int kLowWater = 5;
// A stream whose decoder is behind holds the refill back until only this many buffers are left;
// then the streams that do have sound go on without it.
static const int kStarveWater = 2;

void Engine::MixerMain(MixerThreadState *t)
{
    // Media Foundation readers are read from here; they live in the multithreaded apartment.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        DWORD timeout;
        HANDLE waits[2];
        DWORD count = 1;
        waits[0] = t->wake;
        {
            ScopedLock l(lock_);
            if (t->quit)
                break;
            MixCycle(t);
            timeout = INFINITE;
            if (held_) {
                DWORD gone = GetTickCount() - heldSince_;
                timeout = gone >= kHoldMs ? 0 : kHoldMs - gone;
            } else if (queued_ > 0) {
                bool precise = false;
                int index = NextToWaitFor(&precise);
                timeout = device_->WaitMs(index, precise);
            }
            if (queued_ > 0 && device_->Event())
                waits[count++] = device_->Event();
        }
        WaitForMultipleObjects(count, waits, FALSE, timeout);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

void Engine::MixCycle(MixerThreadState *)
{
    // What was played counts as heard before a flush drops the rest: the mixer may have slept
    // through several buffers, and a paused stream resumes after the last of them.
    while (queued_ > 0 && device_->IsDone(head_)) {
        for (Stream *s = streams_; s; s = s->next) {
            s->Heard(head_);
            if (s->state == STREAM_FADING && s->fadeBuffer == head_)
                s->fadedOut = true;
            else if (s->fadeBuffer == head_)
                s->fadeBuffer = -1;  // a pause's fade-out heard: the stream rests after it
        }
        TailBufferHeard(head_);
        head_ = (head_ + 1) % kDeviceBuffers;
        queued_--;
        // The buffer before a stream's first is done, so its first frame plays now. Seen here,
        // buffer by buffer: a mixer that woke late to several buffers done fills their slots again
        // at once, and the stream's first buffer could then no longer be told from one a round
        // of the ring later (its start, and with it its end, went untold for that round).
        for (Stream *s = streams_; s; s = s->next)
            if (s->startBuffer == head_)
                StartHeard(s);
    }
    if (queued_ > 0 && device_->Moved())
        flush_ = true;  // the streams go on from what was heard, on the new output
    if (resumeWanted_) {
        resumeWanted_ = false;
        if (held_) {
            held_ = false;
            device_->Resume();
        }
    }
    if (holdWanted_) {
        holdWanted_ = false;
        if (!flush_ && queued_ > 0 && !AnyPlaying() && device_->Hold()) {
            held_ = true;
            heldSince_ = GetTickCount();
        } else {
            flush_ = true;
        }
    }
    if (held_ && GetTickCount() - heldSince_ >= kHoldMs)
        flush_ = true;
    if (flush_) {
        flush_ = false;
        held_ = false;
        heldStream_ = 0;
        tailOpen_ = false;
        restartAfterTail_ = false;
        if (queued_ > 0 && !KeepHandedOn()) {
            // What was heard of the buffer playing now is not played again.
            int part = device_->PlayedFrames(head_);
            if (part > 0) {
                for (Stream *s = streams_; s; s = s->next)
                    s->HeardPart(head_, part);
                tail_.HeardPart(head_, part);
            }
            device_->Reset();
        }
        head_ = (head_ + queued_) % kDeviceBuffers;
        queued_ = 0;
        pauseFlushFor_ = 0;
        for (Stream *s = streams_; s; s = s->next) {
            s->Requeue();
            // A fade dropped before it was heard is mixed again.
            if (s->state == STREAM_PAUSED && s->fadeBuffer >= 0)
                s->pauseFadeDue = true;
            s->fadeBuffer = -1;
            // Paused before anything of it was heard: it rests at its start, with nothing to fade.
            if (s->state == STREAM_PAUSED && !s->startHeard)
                s->pauseFadeDue = false;
        }
        CutTailSound();
        SeekFading();
    }
    for (Stream *s = streams_; s; s = s->next)
        if (s->WantsDecoding())
            WakeDecoder(s);
    if (queued_ == 0 && tailOpen_) {
        tailOpen_ = false;  // played out before anything followed
        if (restartAfterTail_)
            device_->Reset();
        restartAfterTail_ = false;
    }
    EndConsumedStreams();
    bool anyPlaying = AnyPlaying();
    DWORD now = GetTickCount();
    if (anyPlaying) {
        warmUntil_ = now + kWarmMs;
        pauseWarm_ = false;
    } else if (pauseWarm_ && (int)(warmUntil_ - pauseWarmUntil_) > 0) {
        warmUntil_ = pauseWarmUntil_;
    }
    bool warm = (int)(warmUntil_ - now) > 0;
    if (queued_ == 0 && !warm && !anyPlaying && !cold_) {
        cold_ = true;
        device_->Idle();
    }
    // A device that starts from idle may swallow its first few milliseconds: give it silence.
    if (anyPlaying && cold_ && queued_ == 0) {
        MixOneBuffer(head_, true);
        queued_++;
    }
    mixerStarved_ = false;
    while (queued_ < kDeviceBuffers && !tailOpen_ && !held_ && (anyPlaying || warm)) {
        if (anyPlaying && !CanMixNext()) {
            // A stream cut meanwhile fades out now, not after the wait: the stream played after
            // it then follows its fade.
            if (AnyFading()) {
                MixOneBuffer((head_ + queued_) % kDeviceBuffers, false, true);
                queued_++;
            }
            mixerStarved_ = true;  // the decoder's next step wakes the mixer
            break;
        }
        int index = (head_ + queued_) % kDeviceBuffers;
        if (!anyPlaying && AnyFading()) {
            // Nothing plays after the cut: the queue ends with the fade (and the silence after it
            // in its buffer), and a stream played next follows on it, as on a stream's last
            // sample, without a second reset.
            MixOneBuffer(index, false, true);
            queued_++;
            tailOpen_ = true;
            break;
        }
        MixOneBuffer(index, false);
        queued_++;
        EndConsumedStreams();
        if (anyPlaying && !AnyPlaying() && endsStream_[index]) {
            tailOpen_ = true;  // nothing after the last sample: what is played next follows on it
            TakeTail(tailStream_);
            break;
        }
        anyPlaying = AnyPlaying();
    }
    if (queued_ > 0)
        cold_ = false;
    ReleaseFaded(queued_ > 0 || anyPlaying || (int)(warmUntil_ - GetTickCount()) > 0);
    NoticeStartsHeard();
    ReportDueEnds();
}

// At a flush, where the device can: what it has handed on plays on, and counts as heard, and only
// the rest is dropped, so the sound goes on after it (a fade, the next stream) with no reset and no
// clock reading in between. A stream's start among what plays on is heard.
bool Engine::KeepHandedOn()
{
    if (!device_->CanCut() || device_->Moved() || device_->Reopened())
        return false;
    for (int i = 0; i < queued_; i++) {
        int index = (head_ + i) % kDeviceBuffers;
        bool whole = false;
        int kept = device_->KeptFrames(index, &whole);
        for (Stream *s = streams_; s; s = s->next) {
            if (kept > 0 && s->startBuffer == index) {
                s->startBuffer = -1;
                s->startHeard = true;
                if (s->HasSync(SYNC_AT_START))
                    QueueNotice(s, SYNC_AT_START);
            }
            if (whole) {
                s->Heard(index);
                if (s->fadeBuffer == index) {
                    if (s->state == STREAM_FADING)
                        s->fadedOut = true;
                    else
                        s->fadeBuffer = -1;
                }
            } else {
                s->HeardPart(index, kept);
            }
        }
        if (whole)
            TailBufferHeard(index);
        else
            tail_.HeardPart(index, kept);
        if (!whole)
            break;
    }
    device_->Cut();
    return true;
}

// Seeks of playing streams, at a flush: what was playing fades out from the first frame not heard,
// in a short buffer of its own that the sought sound follows as soon as its decoder has it, rising
// from silence. So a seek neither clicks nor waits for the queue.
void Engine::SeekFading()
{
    int longest = 0;
    int fade = fadeFrames_ < framesPerBuffer_ ? fadeFrames_ : framesPerBuffer_;
    int index = (head_ + queued_) % kDeviceBuffers;
    bool sought = false;
    memset(acc_, 0, sizeof(float) * 2 * framesPerBuffer_);
    for (Stream *s = streams_; s; s = s->next) {
        if (!s->seekWanted)
            continue;
        s->seekWanted = false;
        if (s->state == STREAM_FADING)
            continue;  // freed meanwhile: it fades out as it is
        if (s->state == STREAM_PLAYING) {
            sought = true;
            // Nothing heard of it yet (it is queued behind a tail): nothing of it to fade.
            int n = s->startHeard ? s->MixFadeOut(acc_, fade) : 0;
            if (n > longest)
                longest = n;
        }
        s->pauseFadeDue = false;
        s->Seek(s->seekFrame);
        s->FadeInNext(fadeFrames_);
        WakeDecoder(s);
    }
    if (sought && tail_.fadeDue && queued_ < kDeviceBuffers) {
        // A tail cut by the seek fades in the same buffer, and the sought sound follows it.
        int n = tail_.MixFadeOut(acc_, fade);
        tail_.MarkInBuffer(index);
        tail_.fadeBuffer = index;
        tail_.fadeDue = false;
        if (n > longest)
            longest = n;
    }
    if (longest > 0 && queued_ < kDeviceBuffers) {
        endsStream_[index] = false;
        startsNext_[index] = false;
        QueueMixed(index, longest);
        queued_++;
    }
}

// Streams freed while they played go once their fade-out has been heard (a flush before that
// has it mixed again), or at once when nothing more is to be mixed.
void Engine::ReleaseFaded(bool mixing)
{
    for (Stream *s = streams_; s;) {
        Stream *next = s->next;
        // One of which nothing was heard has no fade to wait for.
        if (s->state == STREAM_FADING && (s->fadedOut || (!(mixing && s->startHeard) && s->fadeBuffer < 0))) {
            Unlink(s);
            Release(s);
        }
        s = next;
    }
}

bool Engine::AnyPlaying() const
{
    for (Stream *s = streams_; s; s = s->next)
        if (s->state == STREAM_PLAYING)
            return true;
    return false;
}

// A stream whose last sample is queued has ended: its end is reported while its last buffers
// still play, so whoever plays the next stream does so in time to follow on it.
void Engine::EndConsumedStreams()
{
    for (Stream *s = streams_; s; s = s->next)
        if (s->state == STREAM_PLAYING && s->FullyConsumed()) {
            s->state = STREAM_STOPPED;
            tailStream_ = s->handle;
            tailClaimed_ = false;
            s->endDue = true;
        }
}

// A stream's end is reported once its start has been heard, so the two come in that order also
// for a stream shorter than the queue.
void Engine::ReportDueEnds()
{
    for (Stream *s = streams_; s; s = s->next)
        if (s->endDue && s->startBuffer < 0) {
            s->endDue = false;
            QueueNotice(s, SYNC_AT_END);
        }
}

// A stream's first frame is heard once every buffer queued before its first buffer is done.
void Engine::NoticeStartsHeard()
{
    for (Stream *s = streams_; s; s = s->next) {
        if (s->startBuffer < 0)
            continue;
        int ahead = (s->startBuffer - head_ + kDeviceBuffers) % kDeviceBuffers;
        if (queued_ > 0 && ahead > 0 && ahead < queued_)
            continue;
        StartHeard(s);
    }
}

void Engine::StartHeard(Stream *s)
{
    s->startBuffer = -1;
    s->startHeard = true;
    if (s->HasSync(SYNC_AT_START))
        QueueNotice(s, SYNC_AT_START);
}

// Whether the next buffer may be mixed now. A stream whose decoder has not yet got a buffer ahead
// (it just started, or its read stalls) is waited for while the device has enough queued, and
// while nothing else sounds (the device then runs dry rather than fill up with silence that the
// stream's sound would have to queue behind).
bool Engine::CanMixNext() const
{
    if (tail_.resumed && !tail_.AllMixed())
        return true;  // a resumed tail's rest goes first and needs no stream
    bool starving = false, sounding = false;
    for (Stream *s = streams_; s; s = s->next) {
        if (s->state != STREAM_PLAYING)
            continue;
        if (s->ReadyFor(framesPerBuffer_))
            sounding = true;
        else
            starving = true;
    }
    return !starving || (sounding && queued_ <= kStarveWater);
}

// The buffer whose completion the mixer waits for: the one that leaves the ring at its low water
// mark, or an earlier one in which a stream ends, whose end is to be heard (and the next track
// started) without delay.
int Engine::NextToWaitFor(bool *precise) const
{
    int low = queued_ - kLowWater - 1;
    if (low < 0)
        low = 0;
    for (int i = 0; i <= low; i++) {
        int index = (head_ + i) % kDeviceBuffers;
        if (endsStream_[index] || startsNext_[index]) {
            *precise = true;
            return index;
        }
    }
    *precise = false;
    return (head_ + low) % kDeviceBuffers;
}

bool Engine::AnyFading() const
{
    if (tail_.fadeDue)
        return true;
    for (Stream *s = streams_; s; s = s->next)
        if (s->startHeard &&
            ((s->state == STREAM_FADING && s->fadeBuffer < 0) || (s->state == STREAM_PAUSED && s->pauseFadeDue)))
            return true;
    return false;
}

// With fadeOnly, the fade-outs alone, then silence: a whole buffer, as a sound server that starts
// again after a reset waits for some sound before it plays any, and would play silence first.
void Engine::MixOneBuffer(int index, bool silence, bool fadeOnly)
{
    int frames = framesPerBuffer_;
    memset(acc_, 0, sizeof(float) * 2 * frames);
    int longest = 0;
    bool ending = false;
    endsStream_[index] = false;
    startsNext_[index] = false;
    int before = (index + kDeviceBuffers - 1) % kDeviceBuffers;
    bool tailOnly = false;
    if (!silence && tail_.fadeDue) {
        // A tail cut: its fade-out, from the first frame not heard, as a stream's.
        longest = tail_.MixFadeOut(acc_, fadeFrames_ < frames ? fadeFrames_ : frames);
        tail_.MarkInBuffer(index);
        tail_.fadeBuffer = index;
        tail_.fadeDue = false;
    } else if (!silence && !fadeOnly && tail_.resumed && !tail_.AllMixed()) {
        // Its rest after a pause, before the stream queued behind it, which follows it in the
        // next buffer, sample for sample, as it followed the tail before the pause.
        longest = tail_.MixInto(acc_, frames);
        tail_.MarkInBuffer(index);
        tailOnly = true;
    }
    for (Stream *s = streams_; s && !silence; s = s->next) {
        if (s->state == STREAM_FADING || (s->state == STREAM_PAUSED && s->pauseFadeDue)) {
            // Mixed into the first buffer after the cut, from the first frame not heard.
            if (s->state == STREAM_FADING && s->fadeBuffer >= 0)
                continue;
            if (!s->startHeard) {
                // Nothing of it was heard: nothing to fade (it goes, or rests at its start).
                if (s->state == STREAM_FADING)
                    s->fadedOut = true;
                else
                    s->pauseFadeDue = false;
                continue;
            }
            int n = s->MixFadeOut(acc_, fadeFrames_ < frames ? fadeFrames_ : frames);
            if (n > longest)
                longest = n;
            s->startBuffer = -1;
            s->fadeBuffer = index;
            if (s->state == STREAM_PAUSED) {
                // The fade counts as heard with its buffer: Play goes on right after it.
                s->pauseFadeDue = false;
                s->MarkInBuffer(index);
            }
            continue;
        }
        if (s->state != STREAM_PLAYING || fadeOnly || tailOnly)
            continue;
        bool first = s->AtStart();
        int n = s->MixInto(acc_, frames);
        s->MarkInBuffer(index);
        if (first && n > 0) {
            // Heard when the buffer before it is done: the mixer is to see that at once when a
            // sync waits for it (after a stream's end that buffer is the end's, seen at once too).
            s->startBuffer = index;
            if (queued_ > 0 && s->HasSync(SYNC_AT_START))
                startsNext_[before] = true;
        }
        if (n > longest)
            longest = n;
        if (n < frames && s->FullyConsumed())
            ending = true;
        if (n > 0 && s->FullyConsumed())
            endsStream_[index] = true;
    }
    // The buffer that holds a stream's last sample ends with it, so its end is heard (and
    // reported) without the silence after it; the next stream then starts right away.
    if ((ending || (tailOnly && tail_.AllMixed())) && longest > 0 && longest < frames)
        frames = longest;
    QueueMixed(index, frames);
}

// The mix in acc_ to the device, as buffer index of frames frames.
void Engine::QueueMixed(int index, int frames)
{
    // Volume is applied in float; only a device that takes nothing but 16 bits has the mix
    // rounded, with dither.
    if (format_.isFloat)
        StereoToFloat(acc_, frames, reinterpret_cast<float *>(buffers_[index]), format_.channels);
    else
        StereoTo16(acc_, frames, reinterpret_cast<int16_t *>(buffers_[index]), &ditherSeed_);
    tail_.Keep(index, acc_, frames);
    device_->Write(index, frames);
}
