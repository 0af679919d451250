// The tail: the last buffers of a stream that played to its end, still queued. Whether a call
// belongs to the handling of that end (and keeps the tail for the next track to follow on) or is
// a listener's Stop or Pause (and cuts it) is decided here, and so is what becomes of the tail's
// sound (TailSound) at a cut: it fades out, or waits after its fade for a paused stream's Play.
#include "engine/Engine.h"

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

// The stream ended has its last buffers queued with nothing after them: their sound is taken
// from the mix kept of each buffer, so that a cut can fade it and a pause park it even once the
// stream is freed.
void Engine::TakeTail(DWORD ended)
{
    tail_.Clear();
    Stream *s = Find(ended);
    if (!s)
        return;
    for (int i = 0; i < queued_; i++) {
        int index = (head_ + i) % kDeviceBuffers;
        if (s->InBuffer(index))
            tail_.Take(index);
    }
}

// Buffer index has been heard (or handed on whole at a cut). A tail whose fade-out has been heard
// is done with, unless a paused stream goes on with its rest; so is one heard to its end.
void Engine::TailBufferHeard(int index)
{
    if (tail_.Empty())
        return;
    tail_.Heard(index);
    bool faded = tail_.fadeBuffer == index;
    if (faded)
        tail_.fadeBuffer = -1;
    if (tail_.parkedFor || tail_.fadeDue)
        return;
    if ((faded && !tail_.resumed) || tail_.FullyHeard())
        tail_.Clear();
}

// At a flush: what was queued of the tail and not heard fades out from its first frame not heard,
// in the next buffer (a fade not handed on whole is mixed again). When the flush is a pause of the
// stream queued behind the tail, of which nothing was heard, the rest after the fade is kept for
// its Play.
void Engine::CutTailSound()
{
    DWORD paused = tailPausedFor_;
    tailPausedFor_ = 0;
    if (tail_.Empty())
        return;
    bool cut = tail_.HasUnheard();
    bool fading = tail_.fadeBuffer >= 0;
    tail_.Requeue();
    tail_.fadeBuffer = -1;
    if (!cut) {
        // Its fade was handed on whole: it plays out, and nothing of the tail is left to play.
        if (fading && !tail_.parkedFor && !tail_.resumed)
            tail_.Clear();
        return;
    }
    tail_.fadeDue = true;
    if (fading && !tail_.resumed)
        return;  // the same fade again, for whoever it was parked for
    tail_.resumed = false;
    Stream *s = Find(paused);
    tail_.parkedFor = s && s->state == STREAM_PAUSED && !s->startHeard ? paused : 0;
}

// The paused stream no longer goes on with the parked rest (it is freed, sought, or another plays).
void Engine::DropParkedTail(DWORD paused)
{
    if (!paused || tail_.parkedFor != paused)
        return;
    tail_.parkedFor = 0;
    if (!tail_.fadeDue && tail_.fadeBuffer < 0)
        tail_.Clear();
}
