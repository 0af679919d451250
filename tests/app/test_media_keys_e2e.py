#!/usr/bin/env python3
"""The media keys, pressed for real on Wine's X display (xdotool) while another
program has the focus, against the real kiv.exe with the scripted bass.dll
double beside it: each key gives the main menu's command (Play/Pause toggles),
MediaKeys=0 leaves the keys to the program in front, and a key that another
program registered first stays with it while the player starts as usual and
answers the other keys.

What Wine 8 does, seen here: its X11 driver gives XF86AudioPlay, Stop, Next and Prev the virtual
keys VK_MEDIA_PLAY_PAUSE, VK_MEDIA_STOP, VK_MEDIA_NEXT_TRACK and VK_MEDIA_PREV_TRACK, and its
server turns a key registered with RegisterHotKey into WM_HOTKEY for the registering window, of
whatever process, while the window in front gets only the key's release; a key registered first
elsewhere fails with ERROR_HOTKEY_ALREADY_REGISTERED (1409), with or without MOD_NOREPEAT. That
is what Windows documents for RegisterHotKey. An unregistered media key reaches the window in
front as WM_KEYDOWN, and DefWindowProc makes WM_APPCOMMAND of it, as Windows documents too. Wine
sees keys only while the X keyboard focus is on one of its windows (here its desktop window);
Windows' hot keys work whatever has the focus."""
import os
import shutil
import subprocess
import time
import unittest

from kivtest import (BUILD_DIR, Kiv, double_calls, main, park_mouse, playlist_bytes, probe, wait_until, windows_path,
                     write_wav, xdotool)

DOUBLE = os.path.join(BUILD_DIR, 'tests', 'bassdouble', 'bass.dll')
HOLDER_EXE = os.path.join(BUILD_DIR, 'tests', 'app', 'keyholder.exe')
NAMES = ['first song.wav', 'second song.wav', 'third song.wav']
HOST_GETCOUNT = 0x8205

# X key names and the virtual keys Wine's X11 driver gives them.
PLAY, STOP, NEXT, PREV = 'XF86AudioPlay', 'XF86AudioStop', 'XF86AudioNext', 'XF86AudioPrev'
VK = {PLAY: 0xB3, STOP: 0xB2, NEXT: 0xB0, PREV: 0xB1}


def effects(kiv):
    """What the player did to the double, one word per call that changes something:
    'open NAME' (a stream made), 'play', 'resume', 'pause', 'free'."""
    found = []
    for name, words, result, text in double_calls(kiv):
        ok = result != 0
        if name == 'BASS_StreamCreateFile' and ok:
            found.append('open ' + text.rsplit('\\', 1)[-1])
        elif name == 'BASS_ChannelPlay' and ok:
            found.append('play' if words[1] else 'resume')
        elif name == 'BASS_ChannelPause' and ok:
            found.append('pause')
        elif name == 'BASS_StreamFree' and ok:
            found.append('free')
    return found


class Holder:
    """keyholder.exe: a window in front that registers the given keys first and logs
    what reaches it."""

    def __init__(self, folder, keys=()):
        self.log_path = os.path.join(folder, 'holder.log')
        self.out = open(os.path.join(folder, 'holder-wine.log'), 'wb')
        self.process = subprocess.Popen(['wine', HOLDER_EXE, windows_path(self.log_path)] +
                                        ['0x%X' % VK[k] for k in keys], stdout=self.out, stderr=subprocess.STDOUT)
        wait_until('the key holder', lambda: any(l.startswith('ready') for l in self.lines()), timeout=60)

    def lines(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path) as f:
            return f.read().splitlines()

    def seen(self, kind):
        """Virtual keys of the lines of one kind ('hotkey', 'keydown')."""
        return [int(l.split()[1], 16) for l in self.lines() if l.startswith(kind + ' ')]

    def close(self):
        if self.process.poll() is None:
            probe('--class', 'KivKeyHolder', 'close')
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.out.close()


class MediaKeys(unittest.TestCase):
    def run_player(self, name, ini, holder_keys=()):
        """Starts the key holder (in front), then kiv.exe with three tracks and the double."""
        self.assertTrue(os.path.isfile(DOUBLE), DOUBLE)
        self.assertTrue(os.path.isfile(HOLDER_EXE), HOLDER_EXE)
        kiv = Kiv(name)
        self.addCleanup(kiv.__exit__, None, None, None)
        tracks = [os.path.join(kiv.folder, n) for n in NAMES]
        for path in tracks:
            write_wav(path)
        with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
            f.write(playlist_bytes(tracks))
        with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
            f.write(b'[Config]\r\nPlayMode=1\r\nInitType=2\r\n' + ini)
        shutil.copy(DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
        park_mouse()  # the pointer over Wine's desktop, whose X window then takes the keys
        holder = Holder(kiv.folder, holder_keys)
        self.addCleanup(holder.close)
        kiv.start()
        # The window answers while its start-up still waits for the taskbar; after that it
        # answers only from its message loop, once the keys are registered. The count of
        # tracks read later in the start-up tells which of the two answered.
        wait_until('the start-up to finish', lambda: kiv.probe('send', HOST_GETCOUNT) == (0, 'result 3'))
        return kiv, holder

    def press(self, kiv, key, expected):
        """Presses one key and waits for exactly the expected effects on the double."""
        before = len(effects(kiv))
        xdotool('key', key)
        if expected:
            wait_until('%s to give %s' % (key, expected), lambda: len(effects(kiv)) >= before + len(expected),
                       timeout=10)
        time.sleep(0.4)  # anything more would show by now
        self.assertEqual(expected, effects(kiv)[before:], key)

    def test_each_key_gives_its_command_from_behind_another_window(self):
        kiv, holder = self.run_player('media-keys', b'')
        self.press(kiv, PLAY, ['open ' + NAMES[0], 'play'])
        self.press(kiv, PLAY, ['pause'])
        self.press(kiv, PLAY, ['resume'])
        self.press(kiv, NEXT, ['free', 'open ' + NAMES[1], 'play'])
        self.press(kiv, NEXT, ['free', 'open ' + NAMES[2], 'play'])
        self.press(kiv, PREV, ['free', 'open ' + NAMES[1], 'play'])
        self.press(kiv, STOP, ['free'])
        self.press(kiv, STOP, [])
        self.press(kiv, PLAY, ['open ' + NAMES[1], 'play'])
        # The hot keys took the presses: the window in front saw none of them.
        self.assertEqual([], holder.seen('keydown'), holder.lines())
        self.assertEqual([], holder.seen('hotkey'))
        self.assertTrue(kiv.running())

    def test_media_keys_0_leaves_the_keys_to_the_program_in_front(self):
        kiv, holder = self.run_player('media-keys-off', b'MediaKeys=0\r\n')
        for key in (PLAY, NEXT, PREV, STOP):
            xdotool('key', key)
        # The presses did reach Wine: the window in front has every one of them.
        wait_until('the presses in the window in front', lambda: len(holder.seen('keydown')) >= 4, timeout=10)
        self.assertEqual([VK[k] for k in (PLAY, NEXT, PREV, STOP)], holder.seen('keydown'))
        time.sleep(0.4)
        self.assertEqual([], effects(kiv))
        self.assertTrue(kiv.running())

    def test_a_key_held_by_another_program_stays_there_and_the_others_work(self):
        kiv, holder = self.run_player('media-keys-held', b'', holder_keys=[STOP])
        self.assertIn('registered 0x%02X ok 0' % VK[STOP], holder.lines())
        self.assertTrue(kiv.running())
        self.press(kiv, PLAY, ['open ' + NAMES[0], 'play'])
        self.press(kiv, STOP, [])
        wait_until('the holder to get Stop', lambda: holder.seen('hotkey') == [VK[STOP]], timeout=10)
        self.press(kiv, NEXT, ['free', 'open ' + NAMES[1], 'play'])
        self.press(kiv, PLAY, ['pause'])
        self.assertEqual([VK[STOP]], holder.seen('hotkey'))
        self.assertTrue(kiv.running())


if __name__ == '__main__':
    main()
