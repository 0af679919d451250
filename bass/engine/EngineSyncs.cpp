// The sync thread: end and start notices from the mixer are delivered here, so a slow or
// re-entrant sync procedure never holds up the sound. Procedures are called without the lock held; while one
// runs, its handle is recorded so RemoveSync and StreamFree on other threads can wait for it.
// Setting and removing syncs is here too.
#include "engine/Engine.h"
#include "engine/SyncThread.h"
#include <stdlib.h>

void Engine::QueueNotice(Stream *s, SyncKind kind)
{
    SyncThreadState *t = syncs_;
    if (!t)
        return;
    EndNotice *n = (EndNotice *)calloc(1, sizeof(EndNotice));
    if (!n)
        return;
    n->stream = s->handle;
    n->generation = s->generation;
    n->kind = kind;
    if (kind == SYNC_AT_END)
        s->endPending = true;
    if (t->last)
        t->last->next = n;
    else
        t->first = n;
    t->last = n;
    SetEvent(t->wake);
}

void Engine::SyncMain(SyncThreadState *t)
{
    for (;;) {
        WaitForSingleObject(t->wake, INFINITE);
        for (;;) {
            EndNotice *n;
            {
                ScopedLock l(lock_);
                if (t->quit)
                    goto done;
                n = t->first;
                if (!n)
                    break;
                t->first = n->next;
                if (!t->first)
                    t->last = nullptr;
            }
            Deliver(t, *n);
            free(n);
        }
    }
done:
    bool orphaned;
    {
        ScopedLock l(lock_);
        orphaned = t->orphaned;
    }
    if (orphaned) {
        while (EndNotice *n = t->first) {
            t->first = n->next;
            free(n);
        }
        CloseHandle(t->wake);
        CloseHandle(t->idle);
        CloseHandle(t->thread);
        free(t);
    }
}

void Engine::Deliver(SyncThreadState *t, const EndNotice &n)
{
    DWORD stream = n.stream, generation = n.generation;
    bool end = n.kind == SYNC_AT_END;
    DWORD *handles = nullptr;
    int count = 0;
    {
        ScopedLock l(lock_);
        Stream *s = Find(stream);
        if (!s || s->generation != generation || (end && !s->endPending))
            return;
        if (s->SyncCount() > 0) {
            handles = (DWORD *)malloc(sizeof(DWORD) * s->SyncCount());
            if (handles)
                for (int i = 0; i < s->SyncCount(); i++)
                    if (s->SyncAt(i).kind == n.kind)
                        handles[count++] = s->SyncAt(i).handle;
        }
    }
    for (int i = 0; i < count; i++) {
        SyncProc *proc;
        DWORD user;
        {
            ScopedLock l(lock_);
            Stream *s = t->quit ? nullptr : Find(stream);
            if (!s || s->generation != generation)
                break;
            const SyncEntry *e = s->FindSync(handles[i]);
            if (!e)
                continue;  // removed meanwhile, perhaps by the procedure before it
            proc = e->proc;
            user = e->user;
            if (e->oneTime)
                s->RemoveSync(handles[i]);
            t->firingSync = handles[i];
            t->firingStream = stream;
            ResetEvent(t->idle);
        }
        proc(handles[i], stream, 0, user);
        {
            ScopedLock l(lock_);
            t->firingSync = t->firingStream = 0;
            SetEvent(t->idle);
        }
    }
    free(handles);
    if (!end)
        return;
    ScopedLock l(lock_);
    Stream *s = t->quit ? nullptr : Find(stream);
    if (s && s->generation == generation && s->endPending) {
        s->endPending = false;
        if ((s->flags & kFlagAutoFree) && Unlink(s))
            Release(s);
    }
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
