#!/usr/bin/env python3
"""Track information in the real kiv.exe with our own bass.dll and kiv.dll on Wine's desktop,
for files made by real taggers (the tag reader's fixtures): the playlist window's title,
artist, album and length columns and its total length, read on the window's own thread; and
with NoticeFormat=%artist% - %title% the balloon and the tray tip naming each started track
by its tags, a missing field taking its separator along, a file without tags by its name,
and a tip cut short never ending on half a character.
The window's picture stays in build/artifacts (track-info-window.png)."""
import os
import re
import shutil
import subprocess
import unittest

from kivtest import (BUILD_DIR, Kiv, crop, main, move_mouse, park_mouse, playlist_bytes, screenshot, tooltips,
                     wait_until, windows_path)
from kivtest import peek, rows, status, window_of
from test_module_e2e import WINDOW_CLASS


MODULE = os.path.join(BUILD_DIR, 'bin', 'kiv.dll')
BASS_DLL = os.path.join(BUILD_DIR, 'bin', 'bass.dll')
FIXTURES = os.path.join(BUILD_DIR, 'tests', 'tags_reader', 'fixtures')
WM_COMMAND, IDM_SHOWWINDOW, IDM_TRACKBASE = 0x0111, 256, 512
LONG_TITLE = 'x' * 62 + '\U0001D11E' + 'yz'

# (file, title column, artist, album, length): every source is 30001 frames at 44.1 kHz.
TAGGED = [
    ('lame_cbr.mp3', 'Lame Title', 'Lame Artist', 'Lame Album', '0:00'),
    ('vorbis.ogg', 'Vorbis Title', 'Vorbis Artist', 'Vorbis Album', '0:00'),
    ('wav_info.wav', 'Wave Title', 'Wave Artist', 'Wave Album', '0:00'),
    ('mid3v2_utf8.mp3', 'タイトル UTF-8', 'アーティスト', 'アルバム', '0:00'),
    ('id3v11.mp3', 'Version One One', '', '', '0:00'),
    ('src44.wav', 'src44.wav', '', '', '0:00'),  # no tags: the file name is its title
]


def copy_fixtures(kiv, names):
    folder = os.path.join(kiv.folder, 'Music')
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name in names:
        shutil.copy(os.path.join(FIXTURES, name), os.path.join(folder, name))
        paths.append(os.path.join(folder, name))
    return paths


class TrackInformation(unittest.TestCase):
    def setUp(self):
        for need in (MODULE, BASS_DLL, os.path.join(FIXTURES, 'stamp')):
            self.assertTrue(os.path.exists(need), need)

    def test_window_columns_and_total_length_of_a_tagged_folder(self):
        with Kiv('track-info-window') as kiv:
            tracks = copy_fixtures(kiv, [t[0] for t in TAGGED])
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(playlist_bytes(tracks))
            shutil.copy(MODULE, kiv.folder)
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            found = wait_until('the playlist window',
                               lambda: window_of(peek('window', '0x%x' % kiv.window, WINDOW_CLASS)[1]),
                               interval=0.3)
            window = found[0]
            # By column number, after the track's number: name, folder, title, artist, album, length.
            expected = [[name, windows_path(os.path.dirname(tracks[i])), title, artist, album, length]
                        for i, (name, title, artist, album, length) in enumerate(TAGGED)]

            def cells():
                return [c[1:] for _, c in rows(window)]
            try:
                wait_until('the tags in the columns', lambda: cells() == expected, interval=0.3)
            except AssertionError:
                self.maxDiff = None
                self.assertEqual(cells(), expected)
            # Six sources of 30001 frames at 44.1 kHz: 4.08 seconds in all.
            parts = wait_until('the total length', lambda: (lambda p: p if p and '合計' in p[0] else None)(
                status(window)), interval=0.3)
            self.assertEqual(parts[0], '6 曲  合計 0:00:04')
            image = screenshot('track-info-window')
            left, top, right, bottom = found[1]
            crop('track-info-window', (max(left, 0), max(top, 0), min(right, image.width),
                                       min(bottom, image.height)), 'track-info-window-crop')
            self.assertTrue(kiv.running())

    def test_notice_and_tip_by_notice_format(self):
        with Kiv('track-info-notice', icon_rgb=(0x30, 0xc0, 0xe8)) as kiv:
            tracks = copy_fixtures(kiv, ['lame_cbr.mp3', 'id3v11.mp3', 'src44.wav', 'lame_cbr48.mp3'])
            # A title whose 63rd and 64th units are the halves of one character (U+1D11E): the
            # tip, 63 units at most, ends before it rather than on half of it.
            subprocess.run(['mid3v2', '-t', LONG_TITLE, tracks[3]], check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(playlist_bytes(tracks))
            with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
                f.write(b'[Config]\r\nPlayMode=0\r\nInitType=0\r\nNoticeFormat=%artist% - %title%\r\n')
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rc, out = kiv.probe('info')
            pid = int(re.search(r'pid (\d+)', out).group(1))
            x, y = kiv.wait_icon_drawn('track-info-icon')
            icon = (x + 8, y + 8)
            park_mouse()
            # Artist and title; the title alone; no tags, the file name.
            for index, (text, tip) in enumerate([('Lame Artist - Lame Title - Kiv',) * 2,
                                                 ('Version One One - Kiv',) * 2, ('src44.wav - Kiv',) * 2,
                                                 (LONG_TITLE + ' - Kiv', LONG_TITLE[:62])]):
                kiv.probe('post', WM_COMMAND, IDM_TRACKBASE + index)
                wait_until('the notice "%s"' % text,
                           lambda: [t for _, owner, t in tooltips() if owner == pid] == [text])
                move_mouse(icon[0] + 1, icon[1])
                move_mouse(*icon)
                wait_until('the tray tip "%s"' % tip,
                           lambda: [t for _, owner, t in tooltips() if owner != pid and t == tip])
                park_mouse()
            self.assertTrue(kiv.running())


if __name__ == '__main__':
    main()
