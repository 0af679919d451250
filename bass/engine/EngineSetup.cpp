// Starting and ending the library: Init opens the output device and starts the mixer and sync
// threads; Free takes them down again and lets go of every stream. A failed start undoes all of
// it, so a later Init starts from nothing.
#include "engine/Engine.h"
#include "engine/MixerThread.h"
#include "engine/SyncThread.h"
#include "engine/ThreadName.h"
#include <mmsystem.h>
#include <stdlib.h>
#include <string.h>

// Both threads hold a reference on the library, as the decoder threads do: a host that unloads
// it while they run (BASS_Free from a sync procedure and then FreeLibrary, or FreeLibrary with no
// BASS_Free at all) leaves it loaded until the last of them has left its code.
static DWORD WINAPI MixerThreadProc(void *arg)
{
    MixerThreadState *t = static_cast<MixerThreadState *>(arg);
    HMODULE library = t->library;
    t->engine->MixerMain(t);
    FreeLibraryAndExitThread(library, 0);
    return 0;
}

static DWORD WINAPI SyncThreadProc(void *arg)
{
    SyncThreadState *t = static_cast<SyncThreadState *>(arg);
    HMODULE library = t->library;  // an orphaned thread frees its state before it ends
    t->engine->SyncMain(t);
    FreeLibraryAndExitThread(library, 0);
    return 0;
}

static bool HoldLibrary(HMODULE *library)
{
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)MixerThreadProc,
                              library) != FALSE;
}

// Starts a thread that holds its own reference on the library; false (and no reference kept)
// when it does not start.
static HANDLE StartHoldingThread(SIZE_T stack, LPTHREAD_START_ROUTINE proc, void *state, HMODULE *library,
                                 DWORD *id)
{
    if (!HoldLibrary(library))
        return nullptr;
    HANDLE thread = CreateThread(nullptr, stack, proc, state, 0, id);
    if (!thread) {
        FreeLibrary(*library);
        *library = nullptr;
    }
    return thread;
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
    // Sized for the device asked first; the waveOut fallback takes 16-bit stereo, which fits.
    int frameBytes = out->Format().FrameBytes();
    if (frameBytes < 4)
        frameBytes = 4;
    bool ok = true;
    for (int i = 0; i < kDeviceBuffers && ok; i++) {
        buffers_[i] = (uint8_t *)calloc((size_t)frames, (size_t)frameBytes);
        ok = buffers_[i] != nullptr;
    }
    acc_ = (float *)malloc(sizeof(float) * 2 * frames);
    bool buffersReady = ok && acc_ && tail_.Setup(frames);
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
        m->thread = StartHoldingThread(1024 * 1024, MixerThreadProc, m, &m->library, nullptr);
        s->thread = StartHoldingThread(256 * 1024, SyncThreadProc, s, &s->library, &s->threadId);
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
        tail_.Free();
        return FALSE;
    }
    SetThreadPriority(m->thread, THREAD_PRIORITY_HIGHEST);
    NameThread(m->thread, L"bass mixer");
    NameThread(s->thread, L"bass syncs");
    device_ = out;
    format_ = out->Format();
    rate_ = rate;
    framesPerBuffer_ = frames;
    fadeFrames_ = rate / 200;
    head_ = queued_ = 0;
    flush_ = false;
    mixerStarved_ = false;
    tailOpen_ = restartAfterTail_ = tailClaimed_ = false;
    tailStream_ = 0;
    tailPausedFor_ = 0;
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
    uint8_t *bufs[kDeviceBuffers];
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
    {
        // Not until the mixer has ended, which mixes from it; a new Init waits for the lock.
        ScopedLock l(lock_);
        if (!initialised_)
            tail_.Free();
    }
    return TRUE;
}
