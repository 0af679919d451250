// Which track becomes current on Next, Previous and the end of a track: in list
// order with wrap-around (play modes 0 and 1) or drawn from the shuffle queue
// with a history of the tracks left behind (play mode 2).
#include "playback/Navigation.h"
#include "app/App.h"

static bool IsShuffleMode()
{
    return theApp->player.playMode == 2;
}

bool SetCurrentAndPlay(int chosen)
{
    Playlist& playlist = theApp->playlist;
    if (playlist.Count() <= 0)
        playlist.current = -1;
    else if (chosen >= 0 && chosen < playlist.Count())
        playlist.current = chosen;
    return theApp->player.PlayCurrent();
}

// Appends the id of the current track to the history; nothing when none is current.
static void RememberCurrent()
{
    Track* track = theApp->playlist.TrackAt(theApp->playlist.current);
    if (track)
        theApp->history.Push(track->id);
}

// The next entry of the shuffle queue, refilled with every track when it has run dry.
static int DrawShuffled()
{
    ShuffleQueue& queue = theApp->shuffle;
    int chosen = queue.Pop();
    if (chosen == -1) {
        queue.Refill(theApp->playlist.Count());
        chosen = queue.Pop();
    }
    return chosen;
}

// The track started at the end of the one before is queued behind that one's last buffers
// until it is heard: for the listener the track before is still the one playing.
static bool NextIsQueued()
{
    return theApp->player.startSync != 0;
}

// Each step below chooses one track and plays it; false when its file did not open.
static bool NextStep()
{
    Playlist& playlist = theApp->playlist;
    int count = playlist.Count();
    if (count <= 0)
        return true;
    if (!IsShuffleMode()) {
        int chosen = NextIsQueued() ? playlist.current : playlist.current + 1;
        if (chosen >= count)
            chosen = 0;
        return SetCurrentAndPlay(chosen);
    }
    // The track still heard was left behind when this one was drawn.
    if (NextIsQueued())
        return SetCurrentAndPlay(playlist.current);
    Player& player = theApp->player;
    // A track that did not open has no stream and stays out of the history;
    // so does a removed track, and the track that followed it, current since,
    // has not been heard.
    if (theApp->bass.ChannelIsActive(player.channel) != 0) {
        bool gone = player.currentGone;
        player.FreeStream();
        if (!gone)
            RememberCurrent();
    }
    return SetCurrentAndPlay(DrawShuffled());
}

static bool PreviousStep()
{
    Playlist& playlist = theApp->playlist;
    int count = playlist.Count();
    if (count <= 0)
        return true;
    if (!IsShuffleMode()) {
        int chosen = playlist.current - 1;
        if (NextIsQueued())
            chosen = ((playlist.current - 2) % count + count) % count;
        else if (chosen < 0)
            chosen = count - 1;
        return SetCurrentAndPlay(chosen);
    }
    IntArray& history = theApp->history;
    ShuffleQueue& queue = theApp->shuffle;
    if (NextIsQueued()) {
        // The drawn track, never heard, goes back into the queue, and Previous goes from the
        // track still heard, which the end put last in the history.
        if (playlist.TrackAt(playlist.current) && queue.IndexOf(playlist.current) == -1)
            queue.entries.Push(playlist.current);
        int heard = history.count > 0 ? playlist.IndexOfId(history.At(history.count - 1)) : -1;
        if (heard != -1) {
            history.RemoveAt(history.count - 1);
            playlist.current = heard;
        }
    }
    theApp->player.FreeStream();
    if (history.count <= 0)
        return NextStep();
    int last = history.count - 1;
    int previous = playlist.IndexOfId(history.At(last));
    history.RemoveAt(last);
    if (previous == -1) {
        history.Clear();
        queue.Refill(count);
        return NextStep();
    }
    // The track left goes back into the queue, once, and only when it is a
    // track: every queue entry must name one.
    if (playlist.TrackAt(playlist.current) && queue.IndexOf(playlist.current) == -1)
        queue.entries.Push(playlist.current);
    queue.Shuffle();
    return SetCurrentAndPlay(previous);
}

static bool EndStep()
{
    if (!IsShuffleMode())
        return NextStep();
    RememberCurrent();
    return SetCurrentAndPlay(DrawShuffled());
}

// The end of a track that was removed from the list: it left no entry to
// remember, and in list order the track that followed it is already current.
static bool EndOfRemovedStep()
{
    if (IsShuffleMode())
        return SetCurrentAndPlay(DrawShuffled());
    return SetCurrentAndPlay(theApp->playlist.current);
}

// Plays the track first() chooses and, while the chosen file does not open,
// the one then() chooses after it. It gives up once every track of the list
// has failed in this run: a list of missing files ends in silence rather than
// an endless loop. Only the first failure shows its notice.
static void PlaySkippingFailures(bool (*first)(), bool (*then)())
{
    if (first())
        return;
    Playlist& playlist = theApp->playlist;
    Player& player = theApp->player;
    int count = playlist.Count();
    // One bit per track tried; the shuffle queue may draw one twice in a run
    // (a refill in the middle), so the run counts different tracks, not turns.
    BYTE* tried = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count / 8 + 1);
    int failed = 0;
    int turns = 0;
    player.skipping = true;
    for (;;) {
        int index = playlist.current;
        // The list could only change if a message got in; its indices are then
        // no longer those of the run.
        if (playlist.Count() != count || index < 0 || index >= count)
            break;
        if (tried && !(tried[index / 8] & (1 << (index % 8)))) {
            tried[index / 8] |= (BYTE)(1 << (index % 8));
            failed++;
        }
        // Without the bits, a generous count of turns ends the run instead.
        turns++;
        if (failed >= count || (!tried && turns > 2 * count))
            break;
        if (then())
            break;
    }
    player.skipping = false;
    if (tried)
        HeapFree(GetProcessHeap(), 0, tried);
}

void PlayNext()
{
    PlaySkippingFailures(NextStep, NextStep);
}

void PlayPrevious()
{
    PlaySkippingFailures(PreviousStep, PreviousStep);
}

void TrackEndRule(bool gone)
{
    // Play mode 0: playback stops on the finished track.
    if (theApp->player.playMode == 0)
        return;
    // The removed track was the last: nothing followed it.
    if (gone && !IsShuffleMode() && !theApp->playlist.TrackAt(theApp->playlist.current))
        return;
    PlaySkippingFailures(gone ? EndOfRemovedStep : EndStep, NextStep);
}
