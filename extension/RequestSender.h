// Tells whether a host request was sent by the thread handling it, that is by
// code of the module running on the main thread, or came from elsewhere.
// InSendMessageEx cannot tell: while the main thread handles a message that
// another thread or program sent (the taskbar's notice of a click, say), a
// request the module sends from inside it looks foreign too. A WH_CALLWNDPROC
// hook on the main thread sees, for each sent message, whether this thread
// sent it.
#pragma once
#include <windows.h>

// Installs the hook on the calling thread, the host window's, once; requests
// to hostWindow are judged exactly from then on.
void WatchRequestSenders(HWND hostWindow);
void StopWatchingRequestSenders();

// True when the request (message, lParam) now being handled was sent by this
// very thread. Call once, first thing, in the request's handler: the note the
// hook took is used up. A posted request, or one no note was taken for, counts
// as foreign; without the hook the answer comes from InSendMessageEx.
bool SentByThisThread(UINT message, LPARAM lParam);
// As SentByThisThread, but without the hook (no module is loaded, so no
// module can have sent it) the answer is false: a posted request dispatched
// on this thread would otherwise look like one of its own.
bool SentByTheModule(UINT message, LPARAM lParam);
