// The exported operations. Handles of streams and syncs come from counters that never go back,
// so a stale handle finds nothing. Opening and decoding a new file's headers happen outside the
// lock; only linking the finished stream in takes it. Freeing a stream never waits for its
// decoder: the stream is marked and unlinked, and its decoder thread deletes it.
#include "engine/Engine.h"
#include "io/CallerMemorySource.h"
#include "io/FileSource.h"
#include "decode/OpenDecoder.h"
#include "io/PointerCheck.h"
#include <mmsystem.h>
#include <new>
#include <stdlib.h>
#include <string.h>

static DWORD WINAPI MixerThreadProc(void *arg);
static DWORD WINAPI SyncThreadProc(void *arg);

void NameThread(HANDLE thread, const WCHAR *name)
{
    typedef HRESULT(WINAPI * SetDescriptionFn)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SetDescriptionFn set = kernel ? (SetDescriptionFn)(void *)GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    if (set)
        set(thread, name);
}

static DWORD WINAPI MixerThreadProc(void *arg)
{
    MixerThreadState *t = static_cast<MixerThreadState *>(arg);
    t->engine->MixerMain(t);
    return 0;
}

static DWORD WINAPI SyncThreadProc(void *arg)
{
    SyncThreadState *t = static_cast<SyncThreadState *>(arg);
    t->engine->SyncMain(t);
    return 0;
}

BOOL Engine::Init(int device, DWORD freq)
{
    ScopedLock l(lock_);
    if (initialised_)
        return FALSE;
    OutputDevice *out = nullptr;
    if (device == 0)
        out = CreateSilentDevice();
    else if (device == -1)
        out = CreateWasapiDevice();
    else if (device > 0 && (UINT)(device - 1) < waveOutGetNumDevs())
        out = CreateWaveOutDevice(device - 1);
    if (!out)
        return FALSE;
    int rate = (freq >= 8000 && freq <= 192000) ? (int)freq : 44100;
    // The endpoint's own mix rate where it has one: a shared-mode engine would convert ours
    // again, with a converter of its choosing.
    int mixRate = out->MixRate();
    if (mixRate >= 8000 && mixRate <= 384000)
        rate = mixRate;
    // 40 ms buffers, eight of them: few wake-ups, and enough in the queue to ride out a busy
    // system. Starts, pauses and stops do not wait for the queue (it is reset), and a stream's
    // last buffer is cut at its last sample, so neither latency nor the gap between tracks
    // grows with the buffer size.
    int frames = rate / 25;
    bool ok = true;
    for (int i = 0; i < kDeviceBuffers && ok; i++) {
        buffers_[i] = (int16_t *)calloc((size_t)frames * 2, sizeof(int16_t));
        ok = buffers_[i] != nullptr;
    }
    acc_ = (float *)malloc(sizeof(float) * 2 * frames);
    bool buffersReady = ok && acc_;
    ok = buffersReady && out->Open(rate, frames, buffers_);
    if (!ok && buffersReady && device == -1) {
        // No shared-mode endpoint that takes our format: the default waveOut device instead.
        delete out;
        out = CreateWaveOutDevice(-1);
        ok = out && out->Open(rate, frames, buffers_);
    }
    MixerThreadState *m = ok ? (MixerThreadState *)calloc(1, sizeof(MixerThreadState)) : nullptr;
    SyncThreadState *s = ok ? (SyncThreadState *)calloc(1, sizeof(SyncThreadState)) : nullptr;
    if (m && s) {
        m->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        s->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        s->idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    ok = m && s && m->wake && s->wake && s->idle;
    if (ok) {
        m->engine = this;
        s->engine = this;
        // The mixer runs the decoders, Media Foundation's among them: give it a full-size stack.
        m->thread = CreateThread(nullptr, 1024 * 1024, MixerThreadProc, m, 0, nullptr);
        s->thread = CreateThread(nullptr, 256 * 1024, SyncThreadProc, s, 0, &s->threadId);
        ok = m->thread && s->thread;
    }
    if (!ok) {
        // Threads that did start wait for the lock and then see quit.
        if (m) {
            m->quit = true;
            if (m->wake)
                SetEvent(m->wake);
        }
        if (s) {
            s->quit = true;
            if (s->wake)
                SetEvent(s->wake);
        }
        lock_.Leave();
        StopThreads(m, s);
        lock_.Enter();
        delete out;
        for (int i = 0; i < kDeviceBuffers; i++) {
            free(buffers_[i]);
            buffers_[i] = nullptr;
        }
        free(acc_);
        acc_ = nullptr;
        return FALSE;
    }
    SetThreadPriority(m->thread, THREAD_PRIORITY_HIGHEST);
    NameThread(m->thread, L"bass mixer");
    NameThread(s->thread, L"bass syncs");
    device_ = out;
    rate_ = rate;
    framesPerBuffer_ = frames;
    head_ = queued_ = 0;
    flush_ = false;
    mixerStarved_ = false;
    tailOpen_ = restartAfterTail_ = tailClaimed_ = false;
    tailStream_ = 0;
    heldStream_ = 0;
    holdWanted_ = resumeWanted_ = held_ = false;
    memset(endsStream_, 0, sizeof endsStream_);
    memset(startsNext_, 0, sizeof startsNext_);
    cold_ = true;
    warmUntil_ = 0;
    mixer_ = m;
    syncs_ = s;
    initialised_ = true;
    initSerial_++;
    return TRUE;
}

// Ends both threads and frees their state. A sync thread that is the caller (Free from inside
// a sync procedure) cannot be waited for: it is told to free itself when the procedure returns.
void Engine::StopThreads(MixerThreadState *m, SyncThreadState *s)
{
    if (m) {
        if (m->thread) {
            WaitForSingleObject(m->thread, INFINITE);
            CloseHandle(m->thread);
        }
        if (m->wake)
            CloseHandle(m->wake);
        free(m);
    }
    if (!s)
        return;
    if (s->thread && s->threadId == GetCurrentThreadId())
        return;  // orphaned: SyncMain frees it
    if (s->thread) {
        WaitForSingleObject(s->thread, INFINITE);
        CloseHandle(s->thread);
    }
    while (EndNotice *n = s->first) {
        s->first = n->next;
        free(n);
    }
    if (s->wake)
        CloseHandle(s->wake);
    if (s->idle)
        CloseHandle(s->idle);
    free(s);
}

BOOL Engine::Free()
{
    Stream *list;
    MixerThreadState *m;
    SyncThreadState *s;
    OutputDevice *out;
    int16_t *bufs[kDeviceBuffers];
    float *acc;
    {
        ScopedLock l(lock_);
        if (!initialised_)
            return FALSE;
        initialised_ = false;
        list = streams_;
        streams_ = nullptr;
        m = mixer_;
        s = syncs_;
        mixer_ = nullptr;
        syncs_ = nullptr;
        m->quit = true;
        SetEvent(m->wake);
        s->quit = true;
        if (s->threadId == GetCurrentThreadId())
            s->orphaned = true;
        SetEvent(s->wake);
        out = device_;
        device_ = nullptr;
        memcpy(bufs, buffers_, sizeof bufs);
        memset(buffers_, 0, sizeof buffers_);
        acc = acc_;
        acc_ = nullptr;
        while (list) {
            Stream *next = list->next;
            list->next = nullptr;
            Release(list);
            list = next;
        }
    }
    StopThreads(m, s);
    delete out;
    for (int i = 0; i < kDeviceBuffers; i++)
        free(bufs[i]);
    free(acc);
    return TRUE;
}

Stream *Engine::Find(DWORD handle) const
{
    if (handle == 0)
        return nullptr;
    for (Stream *s = streams_; s; s = s->next)
        if (s->handle == handle)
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

void Engine::RequestFlush()
{
    flush_ = true;
    if (mixer_)
        SetEvent(mixer_->wake);
}

// The end of a track is handled by the calls that follow its end notice at once, on one thread,
// while it handles that one message: the end sync removed, the stream freed, the player's free of
// the stream it no longer holds, the next one created and played. Those keep the tail. That free
// names no stream; it is taken as the end's own once, right after the ended stream was named and
// while the caller still handles the same message: any other free or pause that names no stream
// is a listener's Stop or Pause, and cuts the tail. The message is told by its time (a listener's
// command is a later message); a caller without windows has none, and then only the short time
// since the ended stream was named tells.
static const DWORD kTailHandlingMs = 100;

// GetMessageTime of the calling thread, taken from user32 only where the process has loaded it:
// a process without it has no messages, and the library does not load it for that.
static LONG CallerMessageTime()
{
    HMODULE user = GetModuleHandleW(L"user32.dll");
    typedef LONG(WINAPI * MessageTime)();
    MessageTime get = user ? (MessageTime)(void *)GetProcAddress(user, "GetMessageTime") : nullptr;
    return get ? get() : 0;
}

void Engine::ClaimTail()
{
    tailClaimed_ = true;
    tailClaimedAt_ = GetTickCount();
    tailClaimedMessage_ = CallerMessageTime();
}

bool Engine::TakeTailClaim()
{
    bool claimed = tailClaimed_ && GetTickCount() - tailClaimedAt_ < kTailHandlingMs &&
                   CallerMessageTime() == tailClaimedMessage_;
    tailClaimed_ = false;
    return claimed;
}

// What is still queued of an ended stream is dropped: silence at once.
void Engine::CutTail()
{
    if (!tailOpen_)
        return;
    tailOpen_ = false;
    RequestFlush();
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

// Called with the lock held, in the same hold as the removal that makes the wait needed: a
// BASS_Free on another thread, once the lock is let go, takes the sync thread away, and the
// procedure it is running would then be left unwaited for. Returns a handle of our own (the
// thread's may be closed meanwhile, and its value come back for another object) to pass to
// WaitForCallback, or null when there is nothing to wait for.
HANDLE Engine::CallbackToWaitFor(DWORD sync, DWORD stream)
{
    SyncThreadState *t = syncs_;
    if (!t || t->threadId == GetCurrentThreadId())
        return nullptr;  // never wait for the sync thread from the sync thread itself
    if (!(sync && t->firingSync == sync) && !(stream && t->firingStream == stream))
        return nullptr;
    HANDLE idle;
    if (!DuplicateHandle(GetCurrentProcess(), t->idle, GetCurrentProcess(), &idle, SYNCHRONIZE, FALSE, 0))
        return nullptr;
    return idle;
}

void Engine::WaitForCallback(HANDLE idle)
{
    if (idle) {
        WaitForSingleObject(idle, INFINITE);
        CloseHandle(idle);
    }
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
        Unlink(s);
        // A stream freed before its end is cut off at once, with anything queued before it; one
        // that has ended leaves its last buffers to play out. A paused one lets go of the queue
        // held for it.
        if (s->state == STREAM_PLAYING || handle == heldStream_) {
            heldStream_ = 0;
            holdWanted_ = false;
            RequestFlush();
        }
        Release(s);
        idle = CallbackToWaitFor(0, handle);
    }
    WaitForCallback(idle);
    return TRUE;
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
    }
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
    if (!AnyPlaying() && !flush_) {
        heldStream_ = handle;
        holdWanted_ = true;
        SetEvent(mixer_->wake);
    } else {
        RequestFlush();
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

// Kinds 2 and 10 fire at the end; kind 0 (a position) only at position 0, when the stream's
// first frame is heard.
DWORD Engine::SetSync(DWORD handle, DWORD type, unsigned long long param, SyncProc *proc, DWORD user)
{
    DWORD kind = type & 0xFFFF;
    if (!proc || (kind != 2 && kind != 10 && !(kind == 0 && param == 0)))
        return 0;
    ScopedLock l(lock_);
    Stream *s = Find(handle);
    if (!s)
        return 0;
    SyncEntry e;
    e.handle = nextSync_;
    e.kind = kind == 0 ? SYNC_AT_START : SYNC_AT_END;
    e.oneTime = (type & kSyncOneTime) != 0;
    e.proc = proc;
    e.user = user;
    if (!s->AddSync(e))
        return 0;
    nextSync_++;
    // Set once the first frame was heard already (a fresh start is heard at once): due now.
    if (e.kind == SYNC_AT_START && s->startHeard)
        QueueNotice(s, SYNC_AT_START);
    return e.handle;
}

BOOL Engine::RemoveSync(DWORD handle, DWORD sync)
{
    bool removed;
    HANDLE idle = nullptr;
    {
        ScopedLock l(lock_);
        if (handle && handle == tailStream_) {
            ClaimTail();
        }
        Stream *s = Find(handle);
        if (!s)
            return FALSE;
        removed = s->RemoveSync(sync);
        if (removed)
            idle = CallbackToWaitFor(sync, 0);
    }
    WaitForCallback(idle);
    return removed ? TRUE : FALSE;
}
