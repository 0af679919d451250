// A fresh App per test with the scripted bass.dll double beside the test
// executable: settings written to profile\profile.ini, tracks put straight
// into the playlist, commands sent to the hidden main window.
#pragma once
#include "app/App.h"
#include "bassdouble/BassDoubleClient.h"
#include <gtest/gtest.h>
#include <string>

struct Config {
    int playMode = 1;
    int initType = 1;
    int volume = 100;
    int mute = 0;
    int mediaKeys = 1;
};

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings, then creates the App and its main window.
    void Start(const Config& config);
    void StartWithTracks(const Config& config, int count);
    void Stop();  // destroys the App, as its destructor would
    void AddTracks(int count);  // C:\Music\track01.mp3 ...
    static std::wstring TrackPath(int index);

    void Command(UINT id);
    void EndTrack();  // the double ends the stream, then the notice is dispatched
    void Pump();

    int Current() const { return app->playlist.current; }
    int TrackId(int index) const { return app->playlist.TrackAt(index)->id; }
    // Index of the track whose stream the double holds, -1 for none.
    int PlayingIndex() const;
    int State() const { return bass.Current(); }
    std::wstring NoticeText() const;
    size_t Mark() const { return bass.Calls().size(); }
    std::vector<DoubleCall> CallsSince(size_t mark) const
    {
        std::vector<DoubleCall> calls = bass.Calls();
        calls.erase(calls.begin(), calls.begin() + (mark < calls.size() ? mark : calls.size()));
        return calls;
    }
    int Creates() const { return (int)bass.Calls("BASS_StreamCreateFile").size(); }

    App* app = nullptr;
    HWND window = 0;
    BassDoubleClient bass;
};

int const STATE_NONE = -1;
int const STATE_PLAYING = 1;
int const STATE_PAUSED = 3;
