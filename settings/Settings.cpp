// The profile settings: every key of "Config" read once at start, the saved
// position applied after the playlist has loaded and written back at close.
#include "settings/Settings.h"
#include "settings/IniFile.h"
#include "app/App.h"
#include "app/PathText.h"
#include <string.h>

namespace {

wchar_t const configSection[] = L"Config";
wchar_t const kivSection[] = L"Kiv";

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

}  // namespace

void LoadSettings()
{
    Playlist& playlist = theApp->playlist;
    Player& player = theApp->player;
    IniFile ini;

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
    MediaKeys& keys = theApp->mediaKeys;
    keys.enabled = ini.ReadInt(keys.enabled ? 1 : 0, configSection, L"MediaKeys") != 0;

    wchar_t const defaultExtensions[] = L".mp3;.ogg;.wav;.wma;";
    wchar_t* text = ini.path ? AllocString(1024) : 0;
    if (text) {
        GetPrivateProfileStringW(configSection, L"AllowExt", defaultExtensions, text, 1024, ini.path);
        AddExtensions(playlist.extensions, text);
        FreeString(text);
    } else {
        AddExtensions(playlist.extensions, defaultExtensions);
    }
}

void ApplySavedPosition()
{
    Playlist& playlist = theApp->playlist;
    IniFile ini;
    int v = ini.ReadInt(-1, kivSection, L"Position");
    if (playlist.Count() < 1)
        playlist.current = -1;
    else if (v >= 0 && v < playlist.Count())
        playlist.current = v;
}

void SavePosition()
{
    wchar_t* path = ProfilePath(L"profile.ini");
    wchar_t text[16];
    wsprintfW(text, L"%d", theApp->playlist.current);
    if (path)
        WritePrivateProfileStringW(kivSection, L"Position", text, path);
    FreeString(path);
}
