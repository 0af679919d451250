// The WH_CALLWNDPROC hook that notes, for each host request carrying a
// pointer, whether the main thread sent it itself.
#include "extension/RequestSender.h"
#include "app/Messages.h"

static HHOOK senderHook = 0;
static HWND watchedWindow = 0;

// The last noted request; one at a time is enough, since the hook runs right
// before the window procedure of the message it notes and the handler takes
// the note before anything else can be sent.
static bool noted = false;
static UINT notedMessage = 0;
static LPARAM notedLParam = 0;
static bool notedSameThread = false;

static bool CarriesPointer(UINT message)
{
    return message == HOST_GETTRACK || message == HOST_INSERTFILE || message == HOST_INSERTFOLDER ||
           message == HOST_GETALLOWEXT || (message >= HOST_SETORDER && message <= HOST_RESTOREREMOVED);
}

static LRESULT CALLBACK NoteSender(int code, WPARAM sameThread, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const CWPSTRUCT* sent = (const CWPSTRUCT*)lParam;
        if (sent->hwnd == watchedWindow && CarriesPointer(sent->message)) {
            noted = true;
            notedMessage = sent->message;
            notedLParam = sent->lParam;
            notedSameThread = sameThread != 0;
        }
    }
    return CallNextHookEx(senderHook, code, sameThread, lParam);
}

void WatchRequestSenders(HWND hostWindow)
{
    watchedWindow = hostWindow;
    if (!senderHook)
        senderHook = SetWindowsHookExW(WH_CALLWNDPROC, NoteSender, 0, GetCurrentThreadId());
}

void StopWatchingRequestSenders()
{
    if (senderHook)
        UnhookWindowsHookEx(senderHook);
    senderHook = 0;
    watchedWindow = 0;
    noted = false;
}

bool SentByThisThread(UINT message, LPARAM lParam)
{
    if (!senderHook)
        return InSendMessageEx(0) == ISMEX_NOSEND;
    bool match = noted && notedMessage == message && notedLParam == lParam;
    noted = false;
    return match && notedSameThread;
}

bool SentByTheModule(UINT message, LPARAM lParam)
{
    return senderHook && SentByThisThread(message, lParam);
}
