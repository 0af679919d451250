// The profile settings: every key of "Config" read once at start, the saved
// position (the index of the current track and its path) applied after the
// playlist has loaded and written back at close when it changed.
#include "settings/Settings.h"
#include "settings/IniFile.h"
#include "app/App.h"
#include "app/FileReplace.h"
#include "app/PathText.h"
#include "shell/Language.h"
#include <string.h>

namespace {

wchar_t const configSection[] = L"Config";
wchar_t const kivSection[] = L"Kiv";

// The longest path Windows has, with its terminator.
int const maxPathText = 32768;

// What the file held for the position when the list was loaded: the close
// writes only what differs, so an unchanged position touches nothing.
// writeRefused: the file could not be read as a whole at start.
bool positionPresent;
int positionRead;
int timeRead;  // [Kiv] Time as read, with Resume on
wchar_t* positionPathRead;  // owned, never null once read
bool writeRefused;

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Appends every non-empty ";"-separated piece of text, exactly as written.
void AddExtensions(StringArray& extensions, const wchar_t* text)
{
    const wchar_t* start = text;
    for (const wchar_t* p = text;; p = CharNextW(p)) {
        if (*p != L';' && *p != 0)
            continue;
        int length = (int)(p - start);
        if (length > 0) {
            wchar_t* piece = AllocString(length + 1);
            if (piece) {
                memcpy(piece, start, length * sizeof(wchar_t));
                int before = extensions.count;
                extensions.Push(piece);
                if (extensions.count == before)
                    FreeString(piece);
            }
        }
        if (*p == 0)
            break;
        start = p + 1;
    }
}

// Windows compares file names ordinally, without regard to case.
bool SamePath(const wchar_t* a, const wchar_t* b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// A write into a hard-linked file that was cut short is finished first; when
// it cannot be, the settings are read from the whole copy beside the file,
// and the file is not written.
void FinishWrite(IniFile& ini)
{
    wchar_t* unfinished = ini.path ? FinishCutReplace(ini.path) : 0;
    if (unfinished) {
        FreeString(ini.path);
        ini.path = unfinished;
        writeRefused = true;
    }
}

const wchar_t* CurrentPath(Playlist& playlist)
{
    Track* track = playlist.TrackAt(playlist.current);
    return track && track->path ? track->path : L"";
}

}  // namespace

void LoadSettings()
{
    Playlist& playlist = theApp->playlist;
    Player& player = theApp->player;
    IniFile ini;
    writeRefused = false;
    FinishWrite(ini);

    playlist.autoSave = ini.ReadInt(playlist.autoSave ? 1 : 0, configSection, L"AutoSave") != 0;
    int v = ini.ReadInt(playlist.menuTracks, configSection, L"Tracks");
    if (InRange(v, 0, 99))
        playlist.menuTracks = v;
    player.mute = ini.ReadInt(player.mute ? 1 : 0, configSection, L"Mute") != 0;
    v = ini.ReadInt(player.volume, configSection, L"Volume");
    if (InRange(v, 0, 100))
        player.volume = v;
    v = ini.ReadInt(player.initType, configSection, L"InitType");
    if (InRange(v, 0, 2))
        player.initType = v;
    v = ini.ReadInt(player.playMode, configSection, L"PlayMode");
    if (InRange(v, 0, 2))
        player.playMode = v;
    player.resume = ini.ReadInt(0, configSection, L"Resume") != 0;
    MediaKeys& keys = theApp->mediaKeys;
    keys.enabled = ini.ReadInt(keys.enabled ? 1 : 0, configSection, L"MediaKeys") != 0;

    wchar_t const defaultExtensions[] = L".mp3;.ogg;.wav;.wma;";
    wchar_t* text = ini.path ? AllocString(1024) : 0;
    if (text) {
        GetPrivateProfileStringW(configSection, L"AllowExt", defaultExtensions, text, 1024, ini.path);
        AddExtensions(playlist.extensions, text);
        GetPrivateProfileStringW(configSection, L"NoticeFormat", L"", text, 1024, ini.path);
        if (text[0])
            player.noticeFormat = DuplicateString(text);
        GetPrivateProfileStringW(configSection, L"Language", L"", text, 1024, ini.path);
        LoadLanguage(text);
        FreeString(text);
    } else {
        AddExtensions(playlist.extensions, defaultExtensions);
    }
}

// With Resume on, the place in the current track saved at close waits for the first Play.
static void ApplySavedTime(IniFile& ini)
{
    Player& player = theApp->player;
    Track* track = theApp->playlist.TrackAt(theApp->playlist.current);
    timeRead = player.resume ? ini.ReadInt(0, kivSection, L"Time") : 0;
    if (track && timeRead > 0) {
        player.resumeMs = timeRead;
        player.resumeTrack = track->id;
    }
}

void ApplySavedPosition()
{
    Playlist& playlist = theApp->playlist;
    IniFile ini;
    FinishWrite(ini);
    int v = ini.ReadInt(-1, kivSection, L"Position");
    // Two defaults tell an absent key from one that holds -1.
    positionPresent = v != -1 || ini.ReadInt(-2, kivSection, L"Position") != -2;
    positionRead = v;
    FreeString(positionPathRead);
    positionPathRead = 0;
    wchar_t* buffer = AllocString(maxPathText);
    if (buffer && ini.path)
        GetPrivateProfileStringW(kivSection, L"PositionPath", L"", buffer, maxPathText, ini.path);
    if (buffer)
        positionPathRead = DuplicateString(buffer);
    FreeString(buffer);
    const wchar_t* savedPath = positionPathRead ? positionPathRead : L"";

    int count = playlist.Count();
    if (count < 1) {
        playlist.current = -1;
        return;
    }
    // The saved path wins over the index when the track at the index is
    // another one (lines before it may not have loaded this time): the first
    // track of that path becomes current. A path that names no track leaves
    // the index to decide.
    Track* atIndex = v >= 0 && v < count ? playlist.TrackAt(v) : 0;
    if (*savedPath && !(atIndex && SamePath(atIndex->path, savedPath))) {
        for (int i = 0; i < count; i++) {
            if (SamePath(playlist.TrackAt(i)->path, savedPath)) {
                playlist.current = i;
                ApplySavedTime(ini);
                return;
            }
        }
    }
    if (atIndex)
        playlist.current = v;
    ApplySavedTime(ini);
}


void SavePosition()
{
    Playlist& playlist = theApp->playlist;
    const wchar_t* path = CurrentPath(playlist);
    if (writeRefused)
        return;
    // With Resume on, the place being heard goes beside the position (0 with nothing playing),
    // or the saved one when nothing has played since start-up.
    Player& player = theApp->player;
    int time = player.channel ? player.PositionMs() : player.resumeMs;
    if (positionPresent && positionRead == playlist.current && positionPathRead &&
        lstrcmpW(positionPathRead, path) == 0 && (!player.resume || time == timeRead))
        return;
    wchar_t text[16];
    wsprintfW(text, L"%d", playlist.current);
    wchar_t timeText[16];
    wsprintfW(timeText, L"%d", time);
    // The whole file is written anew beside the old one and replaces it in
    // one step, so a kill or a full disk leaves the old or the new file; one
    // that could not be read whole is left as it is.
    IniFile ini;
    if (ini.Load() && ini.Set(kivSection, L"Position", text) && ini.Set(kivSection, L"PositionPath", path) &&
        (!player.resume || ini.Set(kivSection, L"Time", timeText)) && ini.Save()) {
        timeRead = time;
        wchar_t* copy = DuplicateString(path);
        if (copy) {
            FreeString(positionPathRead);
            positionPathRead = copy;
            positionPresent = true;
            positionRead = playlist.current;
        }
    }
}
