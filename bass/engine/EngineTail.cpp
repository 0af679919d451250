// The tail: the last buffers of a stream that played to its end, still queued. Whether a call
// belongs to the handling of that end (and keeps the tail for the next track to follow on) or is
// a listener's Stop or Pause (and cuts it) is decided here.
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
