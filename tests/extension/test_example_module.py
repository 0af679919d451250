#!/usr/bin/env python3
"""The minimal example module (examples/module-minimal) in the real player on Wine's
desktop: copied as kiv.dll beside kiv.exe, shown with the show-window command, its
window lists the playlist's tracks by file name, and the track that starts playing
is the one it selects. windowpeek reads the window from outside the player."""
import os
import re
import shutil
import unittest

from kivtest import BUILD_DIR, Kiv, main, peek, playlist_bytes, wait_until, write_wav

EXAMPLE = os.path.join(BUILD_DIR, 'examples', 'module-minimal', 'minimal.dll')
AUDIO_DOUBLE = os.path.join(BUILD_DIR, 'tests', 'bassdouble', 'bass.dll')
WINDOW_CLASS = 'KivMinimalTracks'
WM_COMMAND = 0x0111
IDM_SHOWWINDOW = 256
IDM_TRACKBASE = 512
HOST_GETCURRENT = 0x8203


def window_of(kiv):
    rc, lines = peek('window', '0x%x' % kiv.window, WINDOW_CLASS)
    for line in lines:
        m = re.match(r'window (0x[0-9a-f]+) .* title=(.*)$', line)
        if rc == 0 and m:
            return int(m.group(1), 16), m.group(2)
    return None


def listed(window):
    """(names, selected index) of the window's list box."""
    rc, lines = peek('lines', '0x%x' % window)
    names = [line.split('|', 1)[1] for line in lines if line.startswith('line ')]
    selected = [int(line.split()[1]) for line in lines if line.startswith('selected ')]
    return names, selected[0] if selected else None


class ExampleModule(unittest.TestCase):
    def test_lists_the_tracks_and_selects_the_one_playing(self):
        with Kiv('example-module') as kiv:
            music = os.path.join(kiv.folder, 'Music')
            os.makedirs(music)
            names = ['01 Morning Light.wav', '02 Paper Moon.wav', '03 Slow River.wav']
            tracks = [os.path.join(music, name) for name in names]
            for path in tracks:
                write_wav(path)
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(playlist_bytes(tracks))
            shutil.copy(EXAMPLE, os.path.join(kiv.folder, 'kiv.dll'))
            shutil.copy(AUDIO_DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
            kiv.start()

            # The show-window command, as the tray menu's first item gives it.
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            window, title = wait_until('the example window', lambda: window_of(kiv), interval=0.3)
            self.assertEqual(title, 'Kiv - Tracks')
            # Selected: the player's current track (the first, after a load).
            self.assertEqual(kiv.probe('send', HOST_GETCURRENT, 1)[1], 'result 0')
            self.assertEqual(wait_until('three lines', lambda: (lambda l: l if len(l[0]) == 3 else None)(
                listed(window))), (names, 0))

            # A track started by the player is the one the window selects.
            kiv.probe('post', WM_COMMAND, IDM_TRACKBASE + 2)
            wait_until('the third track selected', lambda: listed(window)[1] == 2)
            self.assertEqual(listed(window), (names, 2))

            # The command again shows the same window, listed afresh.
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            self.assertEqual(wait_until('the window again', lambda: window_of(kiv))[0], window)
            self.assertEqual(listed(window), (names, 2))


if __name__ == '__main__':
    main()
