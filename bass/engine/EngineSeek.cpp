// Position, length and seeking. Positions the caller sees are bytes of the stream's own sound as
// 16-bit samples, its channels interleaved, whatever the device plays: a frame is 2 bytes per
// channel at the source's rate. A seek is taken under the lock and done by the stream's decoder
// thread, so no call waits for a read or a decode; what the device had queued goes at once, so
// the next frame heard is the one asked for.
#include "engine/Engine.h"
#include "engine/MixerThread.h"

static const QWORD kNoPosition = ~(QWORD)0;

static QWORD FrameBytes(const Stream *s)
{
    return 2 * (QWORD)s->SourceChannels();
}

QWORD Engine::GetLength(DWORD handle, DWORD mode)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    bool exact;
    int64_t frames = s ? s->LengthFrames(&exact) : -1;
    if (!s || mode != 0 || frames < 0)
        return kNoPosition;
    return (QWORD)frames * FrameBytes(s);
}

QWORD Engine::GetPosition(DWORD handle, DWORD mode)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s || mode != 0)
        return kNoPosition;
    return (s->seekWanted ? s->seekFrame : s->HeardFrame()) * FrameBytes(s);
}

BOOL Engine::SetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s || mode != 0)
        return FALSE;
    uint64_t frame = pos / FrameBytes(s);
    bool exact;
    int64_t length = s->LengthFrames(&exact);
    if (length >= 0 && frame > (uint64_t)length)
        return FALSE;
    // Whatever the device has queued goes: the stream's own frames from before, a held pause's,
    // and the last buffers of a stream that ended with this one queued behind them.
    if (s->state == STREAM_PLAYING && handle != heldStream_) {
        // The mixer fades out what plays from the first frame not heard, then seeks.
        s->seekWanted = true;
        s->seekFrame = frame;
        s->endDue = false;
        RequestFlush();
        return TRUE;
    }
    bool queued = handle == heldStream_ || (tailOpen_ && handle == tailStream_);
    // Paused behind a tail: it goes on from the place now, not after the tail's rest.
    DropParkedTail(handle);
    if (tailPausedFor_ == handle)
        tailPausedFor_ = 0;
    s->seekWanted = false;
    s->Seek(frame);
    // Played from there, the sound starts mid-waveform: it rises as after a seek while playing (a
    // paused stream's Play asks the same once more, which is one rise). The first frame is the
    // track's own start and needs none.
    if (frame > 0)
        s->FadeInNext(fadeFrames_);
    s->endDue = false;
    if (queued) {
        if (handle == heldStream_) {
            heldStream_ = 0;
            holdWanted_ = false;
        }
        RequestFlush();
    }
    WakeDecoder(s);
    return TRUE;
}

double Engine::Bytes2Seconds(DWORD handle, QWORD pos)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s)
        return -1.0;
    return (double)(pos / FrameBytes(s)) / s->SourceRate();
}

QWORD Engine::Seconds2Bytes(DWORD handle, double seconds)
{
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    // NaN fails both comparisons; far beyond any length is refused rather than overflowed.
    if (!s || !(seconds >= 0.0) || !(seconds < 1e12))
        return kNoPosition;
    return (QWORD)(seconds * s->SourceRate()) * FrameBytes(s);
}
