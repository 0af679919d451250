// The table of streams. Handles of streams and syncs come from counters that never go back,
// so a stale handle finds nothing. Opening and decoding a new file's headers happen outside the
// lock; only linking the finished stream in takes it. Freeing a stream never waits for its
// decoder: the stream is marked and unlinked, and its decoder thread deletes it.
#include "engine/Engine.h"
#include "io/CallerMemorySource.h"
#include "io/FileSource.h"
#include "decode/OpenDecoder.h"
#include "io/PointerCheck.h"
#include <new>
#include <stdlib.h>

Stream *Engine::Find(DWORD handle) const
{
    if (handle == 0)
        return nullptr;
    for (Stream *s = streams_; s; s = s->next)
        if (s->handle == handle && s->state != STREAM_FADING)
            return s;
    return nullptr;
}

bool Engine::Unlink(Stream *target)
{
    for (Stream **p = &streams_; *p; p = &(*p)->next)
        if (*p == target) {
            *p = target->next;
            target->next = nullptr;
            return true;
        }
    return false;
}

DWORD Engine::CreateStream(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD flags)
{
    int rate;
    DWORD serial;
    {
        ScopedLock l(lock_);
        if (!initialised_)
            return 0;
        rate = rate_;
        serial = initSerial_;
    }
    ByteSource *source = nullptr;
    CallerMemorySource *memory = nullptr;
    WCHAR *widePath = nullptr;
    if (mem) {
        if (length == 0 || !IsReadableRange(file, length))
            return 0;
        source = memory = new (std::nothrow) CallerMemorySource(file, length);
    } else {
        bool wide = (flags & kFlagUnicode) != 0;
        if (!IsReadableString(file, wide, 32767))
            return 0;
        FileSource *fs = FileSource::Open(file, wide, offset, length);
        source = fs;
        if (fs && offset == 0 && length == 0) {
            if (wide) {
                widePath = (WCHAR *)file;
            } else {
                int n = MultiByteToWideChar(CP_ACP, 0, (const char *)file, -1, nullptr, 0);
                widePath = n > 0 ? (WCHAR *)malloc(sizeof(WCHAR) * n) : nullptr;
                if (widePath && !MultiByteToWideChar(CP_ACP, 0, (const char *)file, -1, widePath, n)) {
                    free(widePath);
                    widePath = nullptr;
                }
            }
        }
    }
    if (!source)
        return 0;
    Decoder *decoder = OpenDecoder(*source, widePath);
    if (widePath && widePath != file)
        free(widePath);
    if (!decoder) {
        delete source;
        return 0;
    }
    return AddStream(source, decoder, flags, memory, rate, serial);
}

DWORD Engine::AddStream(ByteSource *source, Decoder *decoder, DWORD flags, CallerMemorySource *memory)
{
    int rate;
    DWORD serial;
    {
        ScopedLock l(lock_);
        rate = rate_;
        serial = initSerial_;
    }
    return AddStream(source, decoder, flags, memory, rate, serial);
}

DWORD Engine::AddStream(ByteSource *source, Decoder *decoder, DWORD flags, CallerMemorySource *memory, int rate,
                        DWORD serial)
{
    Stream *s = Stream::Create(source, decoder, rate, flags);
    if (!s)
        return 0;
    s->callerMemory = memory;
    // The first chunk is decoded here, where the stream is still the caller's alone, so a Play
    // right after finds sound ready instead of waiting for the decoder thread to start (which
    // would add to the gap between tracks); the thread goes on with the rest at once.
    DecodeJob job;
    if (s->NextJob(job)) {
        bool ended = false;
        int frames = s->RunJob(job, &ended);
        s->Publish(job, frames, ended);
    }
    if (!StartDecoder(s)) {
        delete s;
        return 0;
    }
    ScopedLock l(lock_);
    if (!initialised_ || serial != initSerial_) {
        Release(s);
        return 0;
    }
    s->handle = nextHandle_++;
    s->next = streams_;
    streams_ = s;
    return s->handle;
}

// Under the lock: the stream is no longer the caller's. Its memory, if it reads the caller's, is
// let go now; the decoder thread deletes the rest when its step in flight returns.
void Engine::Release(Stream *s)
{
    s->freed = true;
    if (s->callerMemory)
        s->callerMemory->Revoke();
    WakeDecoder(s);
}

void Engine::WakeDecoder(Stream *s)
{
    s->decoderAsleep = false;
    SetEvent(s->decoderWake);
}

BOOL Engine::FreeStream(DWORD handle)
{
    HANDLE idle;
    {
        ScopedLock l(lock_);
        if (handle && handle == tailStream_) {
            ClaimTail();
        }
        Stream *s = Find(handle);
        if (!s) {
            if (handle != tailStream_ && !TakeTailClaim())
                CutTail();
            return FALSE;
        }
        // A stream freed before its end is cut off at once, with anything queued before it, and
        // fades out over the first milliseconds after the cut instead of clicking; one that has
        // ended leaves its last buffers to play out. A paused one lets go of the queue held for it.
        bool fade = s->state == STREAM_PLAYING;
        DropParkedTail(handle);
        if (s->state == STREAM_PLAYING || handle == heldStream_) {
            heldStream_ = 0;
            holdWanted_ = false;
            RequestFlush();
        }
        if (fade && mixer_) {
            // The mixer unlinks and releases it; the caller's memory is let go now all the same,
            // and the fade takes what the ring holds already.
            s->state = STREAM_FADING;
            if (s->callerMemory)
                s->callerMemory->Revoke();
        } else {
            Unlink(s);
            Release(s);
        }
        idle = CallbackToWaitFor(0, handle);
    }
    WaitForCallback(idle);
    return TRUE;
}
