#!/usr/bin/env python3
"""The real kiv.exe on Wine's desktop with the scripted bass.dll double beside
it: a left click on the tray icon opens the track menu and the picked item
starts; a double click plays the next track; the notice appears beside the
tray, is replaced by a newer one and goes after its ten seconds; the tray tip
follows the started track. Screenshots stay in build/artifacts (track-menu.png,
track-notice.png and their crops)."""
import os
import re
import shutil
import time
import unittest

from kivtest import (BUILD_DIR, Kiv, crop, double_calls, main, move_mouse, park_mouse, playlist_bytes, screenshot,
                     taskbar_rect, tooltips, visible_windows, wait_until, write_wav, xdotool)

DOUBLE = os.path.join(BUILD_DIR, 'tests', 'bassdouble', 'bass.dll')
NAMES = ['first song.wav', 'second song.wav', 'third song.wav']


def started_files(kiv):
    """File names of the streams created and played, in order."""
    return [text.rsplit('\\', 1)[-1] for name, _, result, text in double_calls(kiv)
            if name == 'BASS_StreamCreateFile' and result]


class TrayPlayback(unittest.TestCase):
    def test_track_menu_double_click_notice_and_tip(self):
        self.assertTrue(os.path.isfile(DOUBLE), DOUBLE)
        with Kiv('tray-play', icon_rgb=(0xe8, 0x30, 0xc0)) as kiv:
            tracks = [os.path.join(kiv.folder, name) for name in NAMES]
            for path in tracks:
                write_wav(path)
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(playlist_bytes(tracks))
            with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
                f.write(b'[Config]\r\nPlayMode=1\r\nInitType=2\r\n')
            shutil.copy(DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
            kiv.start()
            rc, out = kiv.probe('info')
            pid = int(re.search(r'pid (\d+)', out).group(1))

            def notices():
                return [(rect, text) for rect, owner, text in tooltips() if owner == pid]

            x, y = kiv.wait_icon_drawn('tray-play-icon')
            icon = (x + 8, y + 8)
            park_mouse()
            self.assertEqual(started_files(kiv), [])

            # Releasing the left button opens the track menu at the cursor.
            move_mouse(*icon)
            xdotool('click', 1)
            menus = wait_until('the track menu', lambda: visible_windows('menus'), interval=0.2)
            self.assertEqual(len(menus), 1, menus)
            (left, top, right, bottom), _ = menus[0]
            image = screenshot('track-menu')
            crop('track-menu', (max(left - 40, 0), max(top - 40, 0), image.width, image.height), 'track-menu-crop')
            self.assertLessEqual(bottom, taskbar_rect()[1] + 1)
            self.assertEqual(started_files(kiv), [], 'opening the menu plays nothing')

            # Three items of equal height; the second is picked.
            item = (bottom - top) / 3.0
            xdotool('mousemove', '--sync', left + 30, int(top + item * 1.5))
            xdotool('click', 1)
            wait_until('the second track to start', lambda: started_files(kiv) == [NAMES[1]])
            self.assertEqual(visible_windows('menus'), [])

            # Its notice sits beside the tray, above the taskbar at the right edge.
            shown = wait_until('the notice', lambda: [n for n in notices() if n[1] == NAMES[1] + ' - Kiv'])
            self.assertEqual(len(notices()), 1)
            (nleft, ntop, nright, nbottom), _ = shown[0]
            bar = taskbar_rect()
            image = screenshot('track-notice')
            self.assertLessEqual(nbottom, bar[1] + 1, 'above the taskbar')
            self.assertGreaterEqual(ntop, 0)
            self.assertGreaterEqual(nright, image.width - 3, 'at the right edge of the screen')
            self.assertLessEqual(nright, image.width)
            crop('track-notice', (max(nleft - 60, 0), max(ntop - 60, 0), image.width, image.height),
                 'track-notice-crop')

            # A double click plays the next track; its notice replaces the first.
            # The first click's release opens the track menu, whose modal loop
            # then takes the clicks: only the shell's notices of a quick double
            # click reach the player, so the two clicks come back to back.
            park_mouse()
            move_mouse(*icon)
            xdotool('click', '--repeat', 2, '--delay', 0, 1)
            wait_until('the third track to start', lambda: NAMES[2] in started_files(kiv))
            self.assertEqual(started_files(kiv), [NAMES[1], NAMES[2]])
            wait_until('the newer notice', lambda: [n[1] for n in notices()] == [NAMES[2] + ' - Kiv'])
            self.assertLessEqual(len(visible_windows('menus')), 1, 'never a second menu on top')
            move_mouse(300, 300)
            xdotool('click', 1)  # closes the menu the first click opened
            wait_until('no menu', lambda: visible_windows('menus') == [], timeout=10)
            self.assertEqual(started_files(kiv), [NAMES[1], NAMES[2]], 'closing the menu plays nothing')

            # The tray tip names the started track.
            move_mouse(icon[0] + 1, icon[1])
            move_mouse(*icon)
            tips = wait_until('the tray tip', lambda: [t for t in tooltips()
                                                       if t[1] != pid and t[2] == NAMES[2] + ' - Kiv'])
            self.assertTrue(tips)
            park_mouse()

            # The notice goes when its ten seconds are over.
            wait_until('the notice to go', lambda: notices() == [], timeout=25, interval=0.5)
            self.assertTrue(kiv.running())


if __name__ == '__main__':
    main()
