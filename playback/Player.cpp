// The player: holds at most one stream of the audio library, starts, resumes,
// pauses and stops the playlist's current track, and takes the end-of-track notice.
#include "playback/Player.h"
#include "app/App.h"
#include "app/Messages.h"
#include "app/PathText.h"
#include "playback/Navigation.h"
#include "res/lang/ja.h"
#include "res/resource.h"
#include "shell/Language.h"
#include "shell/TrayIcon.h"

Player::Player()
    : initType(1), mute(false), playMode(2), channel(0), volume(100), sync(0), startSync(0), pendingNotice(0),
      noticeFormat(0), pendingIndex(-1), followsEnd(false), skipping(false), currentGone(false), resume(false),
      resumeMs(0), resumeTrack(0)
{
}

// New string: before, the file name of path, then after. Built by concatenation
// rather than wsprintfW, whose output stops at 1024 units and would cut long names.
int const noticeUnits = 1024;

static wchar_t* NoticeWithFileName(const wchar_t* before, const wchar_t* path, const wchar_t* after)
{
    wchar_t* name = FileNamePart(DuplicateString(path));
    if (!name)
        return 0;
    wchar_t* text = AllocString(lstrlenW(before) + lstrlenW(name) + lstrlenW(after) + 1);
    if (text) {
        lstrcpyW(text, before);
        lstrcatW(text, name);
        lstrcatW(text, after);
    }
    FreeString(name);
    return text;
}

// The notice of a track that starts: its line by NoticeFormat when the library can
// read tags and the track has some of the format's fields, else its file name.
static wchar_t* TrackNotice(const wchar_t* path)
{
    const wchar_t* format = theApp->player.noticeFormat;
    wchar_t* text = format ? AllocString(noticeUnits + 7) : 0;
    if (text && theApp->bass.KivFormatTrackText(path, 0, format, text, noticeUnits)) {
        lstrcatW(text, L" - Kiv");
        return text;
    }
    FreeString(text);
    return NoticeWithFileName(L"", path, L" - Kiv");
}

static void ShowNotice(const wchar_t* text)
{
    if (text)
        theApp->balloon.Show(theApp->window, text, BALLOON_TIME_MS, IDT_BALLOON);
}

void Player::FreeStream()
{
    theApp->bass.StreamFree(channel);
    channel = 0;
    // An end notice of the stream just freed may still wait in the queue; with
    // sync cleared it no longer matches and is dropped. So is a start notice.
    sync = 0;
    startSync = 0;
    currentGone = false;
    FreeString(pendingNotice);
    pendingNotice = 0;
}

// The balloon, then the tip, then the extension module: the track is being heard.
void Player::Announce(const wchar_t* text, int index)
{
    ShowNotice(text);
    if (text) {
        TrayIcon icon;
        icon.SetTip(theApp->window, text);
    }
    theApp->plugin.Send(PLUGIN_TRACKSTARTED, (WPARAM)index, 0);
}

bool Player::PlayCurrent()
{
    BassLibrary& bass = theApp->bass;
    if (bass.ChannelIsActive(channel) == BASS_ACTIVE_PAUSED) {
        bass.ChannelPlay(channel, FALSE);
        return true;
    }
    // While tracks that did not open are skipped there is no stream left to
    // free: a free that names none would count as a Stop and cut the last
    // buffers of the track that just ended.
    if (!skipping || channel)
        FreeStream();
    if (!bass.Ensure()) {
        ShowNotice(LoadText(IDS_INITFAILED, TEXT_INITFAILED));
        return true;
    }
    Playlist& playlist = theApp->playlist;
    Track* track = playlist.TrackAt(playlist.current);
    if (!track || !track->path)
        return true;
    if (!CreateStream(track->path)) {
        // A run of skipped files names only its first: a notice window per
        // file would make a long run of missing files crawl.
        if (!skipping) {
            wchar_t* text = NoticeWithFileName(LoadText(IDS_OPENFAILED_BEFORE, TEXT_OPENFAILED_BEFORE), track->path,
                                               LoadText(IDS_OPENFAILED_AFTER, TEXT_OPENFAILED_AFTER));
            ShowNotice(text);
            FreeString(text);
        }
        return false;
    }
    // After a track's end the new one may be queued behind that one's last buffers; it is
    // announced when it starts being heard. The sync is set before the play, so a library
    // whose position is past 0 by the time the call returns still sees it coming. A library
    // without start syncs announces now, and one whose sync never comes after 1 s, far
    // longer than any tail of last buffers.
    if (followsEnd)
        startSync = bass.ChannelSetSync(channel, BASS_SYNC_POS_ONCE, 0, StartSyncProc, 0);
    // Played from the start, unless it goes on from the place saved at close: a play that
    // restarts would go back to the first frame.
    BOOL fromStart = !(resumeMs > 0 && track->id == resumeTrack && SeekMs(resumeMs));
    resumeMs = 0;
    bass.ChannelPlay(channel, fromStart);
    sync = bass.ChannelSetSync(channel, BASS_SYNC_END_ONCE, 0, EndSyncProc, 0);

    wchar_t* text = TrackNotice(track->path);
    if (startSync) {
        pendingNotice = text;
        pendingIndex = playlist.current;
        SetTimer(theApp->window, IDT_TRACKHEARD, TRACKHEARD_LATEST_MS, 0);
        return true;
    }
    Announce(text, playlist.current);
    FreeString(text);
    return true;
}

bool Player::CreateStream(const wchar_t* path)
{
    DWORD flags = BASS_STREAM_AUTOFREE;
    if (IsWindowUnicode(theApp->window))
        flags |= BASS_UNICODE;
    BassLibrary& bass = theApp->bass;
    DWORD handle = bass.StreamCreateFile(FALSE, path, 0, 0, flags);
    int applied = mute ? 0 : volume;
    if (applied != 100)
        bass.ChannelSetAttributes(handle, 44100, applied, -101);
    channel = handle;
    return handle != 0;
}

void Player::Stop()
{
    FreeStream();
}

void Player::Pause()
{
    // Pause is no toggle: only PlayCurrent resumes a paused stream.
    theApp->bass.ChannelPause(channel);
}

void PlayCommand()
{
    Playlist& playlist = theApp->playlist;
    if (playlist.Count() <= 0)
        return;
    // In shuffle mode Play plays the current track as in the other modes; only
    // when there is none does it draw one, as Next does.
    if (theApp->player.playMode == 2 && !playlist.TrackAt(playlist.current)) {
        PlayNext();
        return;
    }
    theApp->player.PlayCurrent();
}

// Runs on a thread of the audio library: it only hands the notice to the main
// thread, which reads everything else.
void CALLBACK EndSyncProc(DWORD sync, DWORD, DWORD, DWORD)
{
    PostMessageW(theApp->window, WM_TRACKEND, (WPARAM)sync, 0);
}

void OnTrackEnd(DWORD sync)
{
    Player& player = theApp->player;
    // A notice posted for a stream that a command has freed or replaced since
    // must not skip the track that plays now.
    if (sync == 0 || sync != player.sync)
        return;
    theApp->bass.ChannelRemoveSync(player.channel, sync);
    bool gone = player.currentGone;
    player.FreeStream();
    player.followsEnd = true;
    TrackEndRule(gone);
    player.followsEnd = false;
}

// Runs on a thread of the audio library, like EndSyncProc.
void CALLBACK StartSyncProc(DWORD sync, DWORD, DWORD, DWORD)
{
    PostMessageW(theApp->window, WM_TRACKHEARD, (WPARAM)sync, 0);
}

void OnTrackHeard(DWORD sync)
{
    Player& player = theApp->player;
    if (sync == 0 || sync != player.startSync)
        return;
    player.startSync = 0;
    wchar_t* text = player.pendingNotice;
    player.pendingNotice = 0;
    player.Announce(text, player.pendingIndex);
    FreeString(text);
}
