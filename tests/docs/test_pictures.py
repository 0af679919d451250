#!/usr/bin/env python3
"""The README's pictures, made the way a user sees the player: a playlist from a music
folder on a drive of its own (M:, a folder of this test mapped in the Wine prefix),
the playlist window opened with the show-window command while a track plays, and the
main menu on a real right click on the tray icon. The pictures land in
build/artifacts/docs/ (playlist-window.png, playlist-editing.png with a filter and a
multi-selection, tray-menu.png); copy them to docs/.

The scripted audio library stands in for bass.dll: the picture needs a playing track,
not sound. The built-in icon is found as the part of the taskbar that changes when
the player starts, so nothing else may run meanwhile (RUN_SERIAL)."""
import os
import shutil
import tempfile
import time
import unittest

import kivtest
from kivtest import (Kiv, crop, move_mouse, park_mouse, peek, rows, screenshot, taskbar_rect, visible_windows,
                     wait_until, window_of, xdotool)

MODULE = os.path.join(kivtest.BUILD_DIR, 'bin', 'kiv.dll')
AUDIO_DOUBLE = os.path.join(kivtest.BUILD_DIR, 'tests', 'bassdouble', 'bass.dll')
PICTURES = os.path.join(kivtest.ARTIFACTS, 'docs')
WM_COMMAND = 0x0111
IDM_SHOWWINDOW = 256
DRIVE = 'm:'

# A music folder as people keep one: artist, album, numbered tracks.
LIBRARY = [
    ('Music\\Aoi Sora\\Harbour Lights', ['01 Morning Train.mp3', '02 Paper Moon.mp3', '03 Slow River.mp3',
                                          '04 Night Market.mp3']),
    ('Music\\星野カナ\\夜明けのうた', ['01 はじまりの朝.mp3', '02 青い傘.mp3']),
    ('Music\\The Quiet Hours\\Northern Roads', ['01 First Snow.ogg', '02 Lanterns.ogg', '03 Home Again.ogg']),
]


def window_frame(kiv):
    """(handle, (left, top, right, bottom)) of the playlist window, or None."""
    rc, lines = peek('window', '0x%x' % kiv.window, 'KivPlaylistWindow')
    found = window_of(lines) if rc == 0 else None
    return found[:2] if found else None


class MappedDrive:
    """A drive letter of the Wine prefix pointing at a folder, for the test's span."""

    def __init__(self, letter, folder):
        self.link = os.path.join(os.environ['WINEPREFIX'], 'dosdevices', letter)
        self.folder = folder

    def __enter__(self):
        if os.path.islink(self.link) and kivtest.RUNS in os.readlink(self.link):
            os.remove(self.link)  # left by an earlier run of this test that was killed
        if os.path.lexists(self.link):
            raise AssertionError('%s is taken in the prefix' % self.link)
        os.symlink(self.folder, self.link)
        return self

    def __exit__(self, *exc):
        os.remove(self.link)
        return False


class Pictures(unittest.TestCase):
    def test_playlist_window_and_tray_menu_as_a_user_sees_them(self):
        os.makedirs(PICTURES, exist_ok=True)
        os.makedirs(kivtest.RUNS, exist_ok=True)
        drive = tempfile.mkdtemp(prefix='drive-', dir=kivtest.RUNS)
        paths = []
        for folder, names in LIBRARY:
            os.makedirs(os.path.join(drive, *folder.split('\\')))
            for name in names:
                with open(os.path.join(drive, *folder.split('\\'), name), 'wb') as f:
                    f.write(b'\0' * 64)
                paths.append('M:\\%s\\%s' % (folder, name))
        # UTF-8 with its byte-order mark: the Japanese names need more than one code page.
        playlist = b'\xef\xbb\xbf' + ''.join(p + '\r\n' for p in paths).encode('utf-8')

        park_mouse()
        bar = taskbar_rect()
        before = screenshot('docs-before')
        with MappedDrive(DRIVE, drive), Kiv('docs-pictures', files={'kiv.m3u': playlist}) as kiv:
            shutil.copy(MODULE, os.path.join(kiv.folder, 'kiv.dll'))
            shutil.copy(AUDIO_DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
            kiv.start()
            self.assertEqual(kiv.probe('send', 0x8205)[1], 'result %d' % len(paths))
            # The icon's place, while it is the only change in the taskbar.
            wait_until('the icon drawn in the taskbar', lambda: screenshot('docs-icon').changed_box(before, bar),
                       interval=0.3)
            time.sleep(0.5)
            left, top, right, bottom = screenshot('docs-icon').changed_box(before, bar)
            self.assertTrue(14 <= right - left <= 20 and 14 <= bottom - top <= 20, (left, top, right, bottom))

            # The playlist window, and a double click on the second track plays it.
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            window, frame = wait_until('the playlist window', lambda: window_frame(kiv), interval=0.3)
            listed = wait_until('every track listed', lambda: (lambda r: r if len(r) == len(paths) else None)(
                rows(window)))
            self.assertEqual([cells[2] + '\\' + cells[1] for _, cells in listed], paths)
            move_mouse(*listed[1][0])
            xdotool('click', '--repeat', 2, '--delay', 80, 1)
            wait_until('the play mark on the second row', lambda: rows(window)[1][1][0].startswith('\u25b6'))
            park_mouse()
            time.sleep(0.5)
            screenshot('docs-window')
            crop('docs-window', frame, os.path.join('docs', 'playlist-window'))

            # Ctrl+F and a folder's name: only its tracks are shown, two of them selected.
            move_mouse(*listed[0][0])
            xdotool('click', 1)
            xdotool('key', 'ctrl+f')
            time.sleep(0.3)
            xdotool('type', '--delay', 50, 'Aoi')
            shown = wait_until('the filtered rows', lambda: (lambda r: r if len(r) == 4 else None)(rows(window)))
            self.assertTrue(all('Aoi Sora' in cells[2] for _, cells in shown))
            move_mouse(*shown[1][0])
            xdotool('click', 1)
            move_mouse(*shown[3][0])
            xdotool('keydown', 'ctrl')
            xdotool('click', 1)
            xdotool('keyup', 'ctrl')
            park_mouse()
            time.sleep(0.5)
            screenshot('docs-editing')
            crop('docs-editing', frame, os.path.join('docs', 'playlist-editing'))
            xdotool('key', 'Escape')
            wait_until('every track shown again', lambda: len(rows(window)) == len(paths))

            # Hidden again, then the main menu on a right click on the icon.
            kivtest.probe('--hwnd', '0x%x' % window, 'close')
            wait_until('the window hidden', lambda: window_frame(kiv) is None, interval=0.3)
            move_mouse(left + 8, top + 8)
            xdotool('click', 3)
            menus = wait_until('the main menu', lambda: visible_windows('menus'), interval=0.2)
            (mleft, mtop, mright, mbottom), _ = menus[0]
            park_mouse()
            time.sleep(0.3)
            image = screenshot('docs-menu')
            crop('docs-menu', (max(mleft - 120, 0), max(mtop - 40, 0), image.width, image.height),
                 os.path.join('docs', 'tray-menu'))
            # A click on the empty desktop closes it, as for a user.
            xdotool('click', 1)
            wait_until('the menu closed', lambda: not visible_windows('menus'), interval=0.2)
        shutil.rmtree(drive, ignore_errors=True)
        for name in ('playlist-window', 'playlist-editing', 'tray-menu'):
            self.assertTrue(os.path.getsize(os.path.join(PICTURES, name + '.png')) > 1000, name)


if __name__ == '__main__':
    kivtest.main()
