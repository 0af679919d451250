// Which track becomes current on Next, Previous and the end of a track: in list
// order with wrap-around (play modes 0 and 1) or drawn from the shuffle queue
// with a history of the tracks left behind (play mode 2).
#include "playback/Navigation.h"
#include "app/App.h"

static bool IsShuffleMode()
{
    return theApp->player.playMode == 2;
}

void SetCurrentAndPlay(int chosen)
{
    Playlist& playlist = theApp->playlist;
    if (playlist.Count() <= 0)
        playlist.current = -1;
    else if (chosen >= 0 && chosen < playlist.Count())
        playlist.current = chosen;
    theApp->player.PlayCurrent();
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

void PlayNext()
{
    Playlist& playlist = theApp->playlist;
    int count = playlist.Count();
    if (count <= 0)
        return;
    if (!IsShuffleMode()) {
        int chosen = NextIsQueued() ? playlist.current : playlist.current + 1;
        if (chosen >= count)
            chosen = 0;
        SetCurrentAndPlay(chosen);
        return;
    }
    // The track still heard was left behind when this one was drawn.
    if (NextIsQueued()) {
        SetCurrentAndPlay(playlist.current);
        return;
    }
    Player& player = theApp->player;
    if (theApp->bass.ChannelIsActive(player.channel) != 0) {
        player.FreeStream();
        RememberCurrent();
    }
    SetCurrentAndPlay(DrawShuffled());
}

void PlayPrevious()
{
    Playlist& playlist = theApp->playlist;
    int count = playlist.Count();
    if (count <= 0)
        return;
    if (!IsShuffleMode()) {
        int chosen = playlist.current - 1;
        if (NextIsQueued())
            chosen = ((playlist.current - 2) % count + count) % count;
        else if (chosen < 0)
            chosen = count - 1;
        SetCurrentAndPlay(chosen);
        return;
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
    if (history.count <= 0) {
        PlayNext();
        return;
    }
    int last = history.count - 1;
    int previous = playlist.IndexOfId(history.At(last));
    history.RemoveAt(last);
    if (previous == -1) {
        history.Clear();
        queue.Refill(count);
        PlayNext();
        return;
    }
    // The track left goes back into the queue, once, and only when it is a
    // track: every queue entry must name one.
    if (playlist.TrackAt(playlist.current) && queue.IndexOf(playlist.current) == -1)
        queue.entries.Push(playlist.current);
    queue.Shuffle();
    SetCurrentAndPlay(previous);
}

void TrackEndRule()
{
    int mode = theApp->player.playMode;
    if (mode == 1) {
        PlayNext();
    } else if (mode == 2) {
        RememberCurrent();
        SetCurrentAndPlay(DrawShuffled());
    }
    // Play mode 0: playback stops on the finished track.
}
