// The media keys' messages on the main window: each hot key, application
// command and unhandled application command of another program (the shell
// hook) gives its menu command, Play/Pause by the player's state; the keys are
// held while the window lives; MediaKeys=0 holds none and answers none.
#include "playback/PlayerFixture.h"
#include "app/Messages.h"

namespace {

class MediaKeysTest : public PlayerFixture {
protected:
    enum Input { HOTKEY, APPCOMMAND, SHELLHOOK };

    // Sends what the system would for one key or command; the result of the message.
    LRESULT Send(Input input, UINT code)
    {
        LRESULT result = 0;
        LPARAM command = MAKELPARAM(0, code | FAPPCOMMAND_KEY);
        switch (input) {
        case HOTKEY: result = SendMessageW(window, WM_HOTKEY, code, MAKELPARAM(0, code)); break;
        case APPCOMMAND: result = SendMessageW(window, WM_APPCOMMAND, (WPARAM)window, command); break;
        case SHELLHOOK:
            result = SendMessageW(window, app->mediaKeys.shellHookMessage, HSHELL_APPCOMMAND, command);
            break;
        }
        Pump();
        return result;
    }

    // Whether this process could take the key now: false while a window holds it.
    static bool KeyIsFree(UINT vk)
    {
        if (!RegisterHotKey(nullptr, 0x7000, 0, vk))
            return false;
        UnregisterHotKey(nullptr, 0x7000);
        return true;
    }
};

UINT const kKeys[] = {VK_MEDIA_PLAY_PAUSE, VK_MEDIA_STOP, VK_MEDIA_NEXT_TRACK, VK_MEDIA_PREV_TRACK};

TEST_F(MediaKeysTest, EachKeyAndCommandActsAsItsMenuCommand)
{
    struct Step {
        Input input;
        UINT code;
        int state;       // of the stream afterwards
        int index;       // the track it plays, -1 for none
        bool newStream;
        bool ours;       // an application command answered TRUE
    };
    const Step steps[] = {
        {HOTKEY, VK_MEDIA_PLAY_PAUSE, STATE_PLAYING, 0, true, true},        // stopped: Play
        {HOTKEY, VK_MEDIA_PLAY_PAUSE, STATE_PAUSED, 0, false, true},        // playing: Pause
        {APPCOMMAND, APPCOMMAND_MEDIA_PLAY_PAUSE, STATE_PLAYING, 0, false, true},  // paused: Play resumes
        {APPCOMMAND, APPCOMMAND_MEDIA_PLAY, STATE_PLAYING, 0, false, true},  // already playing: no restart
        {APPCOMMAND, APPCOMMAND_MEDIA_PAUSE, STATE_PAUSED, 0, false, true},
        {APPCOMMAND, APPCOMMAND_MEDIA_PAUSE, STATE_PAUSED, 0, false, true},
        {APPCOMMAND, APPCOMMAND_MEDIA_PLAY, STATE_PLAYING, 0, false, true},
        {HOTKEY, VK_MEDIA_NEXT_TRACK, STATE_PLAYING, 1, true, true},
        {APPCOMMAND, APPCOMMAND_MEDIA_NEXTTRACK, STATE_PLAYING, 2, true, true},
        {SHELLHOOK, APPCOMMAND_MEDIA_PREVIOUSTRACK, STATE_PLAYING, 1, true, true},
        {HOTKEY, VK_MEDIA_PREV_TRACK, STATE_PLAYING, 0, true, true},
        {SHELLHOOK, APPCOMMAND_MEDIA_PLAY_PAUSE, STATE_PAUSED, 0, false, true},
        {HOTKEY, VK_MEDIA_STOP, STATE_NONE, -1, false, true},                // a paused stream stops too
        {APPCOMMAND, APPCOMMAND_MEDIA_STOP, STATE_NONE, -1, false, true},
        {APPCOMMAND, APPCOMMAND_MEDIA_PAUSE, STATE_NONE, -1, false, true},   // nothing to pause
        {APPCOMMAND, APPCOMMAND_MEDIA_PLAY, STATE_PLAYING, 0, true, true},   // stopped: Play
        {SHELLHOOK, APPCOMMAND_MEDIA_STOP, STATE_NONE, -1, false, true},
        {HOTKEY, 'A', STATE_NONE, -1, false, false},                         // no key of ours
        {APPCOMMAND, APPCOMMAND_VOLUME_UP, STATE_NONE, -1, false, false},    // no command of ours
        {SHELLHOOK, APPCOMMAND_BROWSER_BACKWARD, STATE_NONE, -1, false, false},
        {SHELLHOOK, APPCOMMAND_MEDIA_PLAY_PAUSE, STATE_PLAYING, 0, true, true},
    };
    StartWithTracks(Config(), 3);  // play mode 1: Next and Previous in list order
    // Wine has no shell hook windows (RegisterShellHookWindow fails there); on Windows the
    // shell sends "SHELLHOOK" with HSHELL_APPCOMMAND. The number is taken by hand then, so
    // that the handler is driven all the same.
    if (!app->mediaKeys.shellHookMessage)
        app->mediaKeys.shellHookMessage = RegisterWindowMessageW(L"SHELLHOOK");
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << step++);
        int before = Creates();
        LRESULT result = Send(s.input, s.code);
        EXPECT_EQ(s.state, State());
        EXPECT_EQ(s.newStream ? before + 1 : before, Creates());
        EXPECT_EQ(s.index, PlayingIndex());
        if (s.input != HOTKEY) {
            EXPECT_EQ(s.ours, result == TRUE);
        }
    }
}

TEST_F(MediaKeysTest, TheWindowHoldsTheKeysWhileItLives)
{
    StartWithTracks(Config(), 1);
    EXPECT_EQ(0xFu, app->mediaKeys.registered);
    for (UINT vk : kKeys)
        EXPECT_FALSE(KeyIsFree(vk)) << vk;
    Stop();
    for (UINT vk : kKeys)
        EXPECT_TRUE(KeyIsFree(vk)) << vk;
}

TEST_F(MediaKeysTest, AKeyHeldElsewhereIsLeftThereAndTheOthersAreTaken)
{
    ASSERT_TRUE(RegisterHotKey(nullptr, 0x7001, 0, VK_MEDIA_STOP));
    StartWithTracks(Config(), 1);
    EXPECT_EQ(0xDu, app->mediaKeys.registered);  // all but Stop, the second of the table
    Stop();
    EXPECT_FALSE(KeyIsFree(VK_MEDIA_STOP));  // the player let go only of its own
    UnregisterHotKey(nullptr, 0x7001);
    for (UINT vk : kKeys)
        EXPECT_TRUE(KeyIsFree(vk)) << vk;
}

TEST_F(MediaKeysTest, MediaKeys0HoldsNoKeyAndAnswersNone)
{
    Config config;
    config.mediaKeys = 0;
    StartWithTracks(config, 2);
    EXPECT_EQ(0u, app->mediaKeys.registered);
    for (UINT vk : kKeys)
        EXPECT_TRUE(KeyIsFree(vk)) << vk;
    const UINT commands[] = {APPCOMMAND_MEDIA_PLAY_PAUSE, APPCOMMAND_MEDIA_PLAY, APPCOMMAND_MEDIA_NEXTTRACK,
                             APPCOMMAND_MEDIA_PREVIOUSTRACK, APPCOMMAND_MEDIA_STOP};
    for (UINT vk : kKeys)
        Send(HOTKEY, vk);
    for (UINT command : commands) {
        Send(APPCOMMAND, command);
        if (app->mediaKeys.shellHookMessage)
            Send(SHELLHOOK, command);
    }
    EXPECT_EQ(0, Creates());
    EXPECT_EQ(STATE_NONE, State());
}

}  // namespace
