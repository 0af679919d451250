#!/usr/bin/env python3
"""Editing the list in our playlist window, kiv.dll, in the real player on Wine's
desktop, with real clicks and keys: select two rows and Delete, Alt+Down, drag a
row to the top, sort by name from the menu, Ctrl+Z back to the first order,
"remove missing files" after two files were deleted, and Clear with its
confirmation, then Ctrl+Z; Delete on the one track a filter shows. After each, the window's Save (Ctrl+S) writes exactly
the list shown, and the player's current track is still the one playing."""
import os
import shutil
import time
import unittest

from kivtest import (BUILD_DIR, Kiv, main, move_mouse, park_mouse, peek, rows, status, wait_until, window_of,
                     windows_path, write_wav, xdotool)
from test_module_e2e import AUDIO_DOUBLE, MODULE, WINDOW_CLASS, center

WM_COMMAND = 0x0111
IDM_SHOWWINDOW = 256
IDM_TRACKBASE = 512
HOST_GETCURRENT = 0x8203
HOST_ISMODIFIED = 0x8209

NAMES = ['Song 3.wav', 'Song 10.wav', 'Song 1.wav', 'Song 2.wav', 'Song 5.wav', 'Song 4.wav']


class EditingInThePlaylistWindow(unittest.TestCase):
    def names_shown(self, window):
        return [cells[1] for _, cells in rows(window)]

    def wait_names(self, window, expected):
        wait_until('the rows %s' % expected, lambda: self.names_shown(window) == expected)

    def click_row(self, window, index, modifier=None):
        (x, y), _ = rows(window)[index]
        move_mouse(x, y)
        if modifier:
            xdotool('keydown', modifier)
        xdotool('click', 1)
        if modifier:
            xdotool('keyup', modifier)

    def saved_and_current(self, kiv, window, expected, current):
        """Ctrl+S, then the saved list and HOST_GETCURRENT are what is expected."""
        self.assertNotIn('保存しました', status(window))
        xdotool('key', 'ctrl+s')
        wait_until('the saved notice', lambda: '保存しました' in status(window))
        with open(os.path.join(kiv.profile, 'kiv.m3u'), 'rb') as f:
            saved = f.read().decode('ascii').split('\r\n')
        self.assertEqual(saved[-1], '')
        self.assertEqual([line.rsplit('\\', 1)[1] for line in saved[:-1]], expected)
        self.assertEqual(self.names_shown(window), expected)
        self.assertEqual(kiv.probe('send', HOST_GETCURRENT, 1)[1], 'result %d' % current)
        self.assertEqual(kiv.probe('send', HOST_ISMODIFIED)[1], 'result 0')
        if current >= 0:
            self.assertTrue(rows(window)[current][1][0].startswith('\u25b6'))

    def menu_keys(self, *keys):
        """Alt+E opens the edit menu; the keys then pick by mnemonic."""
        xdotool('key', 'alt+e')
        time.sleep(0.3)
        for key in keys:
            xdotool('key', key)
            time.sleep(0.2)

    def test_delete_move_drag_sort_undo_remove_missing_and_clear(self):
        with Kiv('edit-e2e') as kiv:
            music = os.path.join(kiv.folder, 'Music')
            os.makedirs(music)
            paths = [os.path.join(music, name) for name in NAMES]
            for path in paths:
                write_wav(path)
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(b''.join(windows_path(p).encode('ascii') + b'\r\n' for p in paths))
            with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
                f.write(b'[Config]\r\nPlayMode=0\r\nInitType=1\r\n')
            shutil.copy(MODULE, os.path.join(kiv.folder, 'kiv.dll'))
            shutil.copy(AUDIO_DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
            kiv.start()

            # "Song 2.wav" plays; the window opens as the tray menu's first item would.
            self.assertEqual(kiv.probe('send', WM_COMMAND, IDM_TRACKBASE + 3)[0], 0)
            wait_until('Song 2 current', lambda: kiv.probe('send', HOST_GETCURRENT, 1)[1] == 'result 3')
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            window, frame, _ = wait_until('the playlist window', lambda: window_of(
                peek('window', '0x%x' % kiv.window, WINDOW_CLASS)[1]), interval=0.3)
            self.wait_names(window, NAMES)

            # Two rows by click and Ctrl+click, then Delete.
            self.click_row(window, 0)
            self.click_row(window, 2, 'ctrl')
            xdotool('key', 'Delete')
            after_delete = ['Song 10.wav', 'Song 2.wav', 'Song 5.wav', 'Song 4.wav']
            self.wait_names(window, after_delete)
            self.assertIn('*', peek('window', '0x%x' % kiv.window, WINDOW_CLASS)[1][0])
            self.saved_and_current(kiv, window, after_delete, 1)

            # Alt+Down moves the selected row one place down.
            self.click_row(window, 1)
            xdotool('key', 'alt+Down')
            after_move = ['Song 10.wav', 'Song 5.wav', 'Song 2.wav', 'Song 4.wav']
            self.wait_names(window, after_move)
            self.saved_and_current(kiv, window, after_move, 2)

            # The last row dragged above the first.
            self.click_row(window, 3)
            found = rows(window)
            (x, y), _ = found[3]
            (_, top_y), _ = found[0]
            height = found[1][0][1] - top_y
            time.sleep(1.0)  # longer than a double click takes
            xdotool('mousedown', 1)
            for step in range(1, 9):
                move_mouse(x, y - (y - (top_y - height // 2 + 2)) * step // 8)
                time.sleep(0.05)
            xdotool('mouseup', 1)
            after_drag = ['Song 4.wav', 'Song 10.wav', 'Song 5.wav', 'Song 2.wav']
            self.wait_names(window, after_drag)
            self.saved_and_current(kiv, window, after_drag, 3)

            # Sort by file name from the edit menu: numbers by their value.
            self.menu_keys('o', 'n')
            after_sort = ['Song 2.wav', 'Song 4.wav', 'Song 5.wav', 'Song 10.wav']
            self.wait_names(window, after_sort)
            self.saved_and_current(kiv, window, after_sort, 0)

            # Ctrl+Z four times: the sort, the drag, the move and the delete undone.
            for _ in range(4):
                xdotool('key', 'ctrl+z')
                time.sleep(0.2)
            self.wait_names(window, NAMES)
            self.saved_and_current(kiv, window, NAMES, 3)

            # Two files deleted behind the player's back, then "remove missing files".
            os.remove(paths[2])
            os.remove(paths[4])
            self.menu_keys('m')
            after_missing = ['Song 3.wav', 'Song 10.wav', 'Song 2.wav', 'Song 4.wav']
            self.wait_names(window, after_missing)
            self.assertIn('2 曲を削除しました', status(window))
            self.saved_and_current(kiv, window, after_missing, 2)

            # Clear asks first; OK empties the list, Ctrl+Z brings it all back.
            self.menu_keys('c')
            rc, confirm = wait_until('the confirmation', lambda: (lambda r: r if r[0] == 0 else None)(
                peek('titled', '0x%x' % kiv.window, 'クリア - Kiv')), interval=0.3)
            box = window_of(confirm)
            ok = window_of(peek('control', '0x%x' % box[0], 'OK')[1], 'control')
            self.assertIsNotNone(ok, confirm)
            move_mouse(*center(ok[1]))
            xdotool('click', 1)
            self.wait_names(window, [])
            self.saved_and_current(kiv, window, [], -1)
            xdotool('key', 'ctrl+z')
            self.wait_names(window, after_missing)
            # The current track went with the clear; the track that played stays out.
            self.saved_and_current(kiv, window, after_missing, -1)

            # Ctrl+F: the filter box shows only the matching tracks, and Delete
            # removes the selected one of them alone; Esc shows every track again.
            self.click_row(window, 0)
            xdotool('key', 'ctrl+f')
            time.sleep(0.3)
            xdotool('type', '--delay', 50, 'song 1')
            self.wait_names(window, ['Song 10.wav'])
            self.assertEqual(status(window)[0], '1 / 4 曲')
            self.click_row(window, 0)
            xdotool('key', 'Delete')
            wait_until('the filtered list empty', lambda: rows(window) == [])
            xdotool('key', 'Escape')
            after_filter = ['Song 3.wav', 'Song 2.wav', 'Song 4.wav']
            self.wait_names(window, after_filter)
            self.saved_and_current(kiv, window, after_filter, -1)
            park_mouse()

    def test_duplicates_go_and_more_than_32_steps_undo(self):
        with Kiv('edit-dupes-e2e') as kiv:
            music = os.path.join(kiv.folder, 'Music')
            os.makedirs(music)
            files = [os.path.join(music, name) for name in ('One.wav', 'Two.wav', 'Three.wav')]
            for path in files:
                write_wav(path)
            # The same files again under other cases: one path as Windows compares paths.
            listed = [files[0], files[1], os.path.join(music, 'ONE.wav'), files[2], os.path.join(music, 'two.wav')]
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(b''.join(windows_path(p).encode('ascii') + b'\r\n' for p in listed))
            shutil.copy(MODULE, os.path.join(kiv.folder, 'kiv.dll'))
            shutil.copy(AUDIO_DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
            kiv.start()
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            window, frame, _ = wait_until('the playlist window', lambda: window_of(
                peek('window', '0x%x' % kiv.window, WINDOW_CLASS)[1]), interval=0.3)
            everything = ['One.wav', 'Two.wav', 'ONE.wav', 'Three.wav', 'two.wav']
            self.wait_names(window, everything)
            self.assertEqual(kiv.probe('send', HOST_GETCURRENT, 1)[1], 'result 0')

            self.menu_keys('p')
            unique = ['One.wav', 'Two.wav', 'Three.wav']
            self.wait_names(window, unique)
            self.saved_and_current(kiv, window, unique, 0)

            # 40 moves, then 40 undos bring the order back, and one more the duplicates.
            self.click_row(window, 0)
            for i in range(40):
                xdotool('key', 'alt+Down' if i % 2 == 0 else 'alt+Up')
            self.wait_names(window, unique)
            for _ in range(40):
                xdotool('key', 'ctrl+z')
            self.wait_names(window, unique)
            self.assertIn('元に戻しました', status(window))
            xdotool('key', 'ctrl+z')
            self.wait_names(window, everything)
            self.saved_and_current(kiv, window, everything, 0)
            xdotool('key', 'ctrl+y')
            self.wait_names(window, unique)
            self.saved_and_current(kiv, window, unique, 0)
            park_mouse()


if __name__ == '__main__':
    main()
