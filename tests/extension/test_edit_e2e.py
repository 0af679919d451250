#!/usr/bin/env python3
"""Editing the list in our playlist window, kiv.dll, in the real player on Wine's
desktop, with real clicks and keys: select two rows and Delete, Alt+Down, drag a
row to the top, sort by name from the menu, Ctrl+Z back to the first order,
"remove missing files" after two files were deleted, and Clear with its
confirmation, then Ctrl+Z; Delete on the one track a filter shows. After each, the window's Save (Ctrl+S) writes exactly
the list shown, and the player's current track is still the one playing."""
import os
import time
import unittest

from kivtest import (Kiv, main, move_mouse, park_mouse, peek, playlist_bytes, rows, status, wait_until, window_of,
                     windows_path, write_wav, xdotool)
from test_module_e2e import WINDOW_CLASS, center, show_window, start_with_module

WM_COMMAND = 0x0111
IDM_TRACKBASE = 512
HOST_GETCURRENT = 0x8203
HOST_ISMODIFIED = 0x8209

NAMES = ['Song 3.wav', 'Song 10.wav', 'Song 1.wav', 'Song 2.wav', 'Song 5.wav', 'Song 4.wav']
# Nothing plays at the start, and the audio library starts when a track does.
QUIET_START = b'[Config]\r\nPlayMode=0\r\nInitType=1\r\n'


def write_music(kiv, names):
    """Short WAV files of the names in the player's Music folder: their paths."""
    music = os.path.join(kiv.folder, 'Music')
    os.makedirs(music)
    paths = [os.path.join(music, name) for name in names]
    for path in paths:
        write_wav(path)
    return paths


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

    def drag(self, x, y, to_y):
        """The row at (x, y) dragged to to_y in eight steps, as a hand drags."""
        time.sleep(1.0)  # longer than a double click takes
        xdotool('mousedown', 1)
        for step in range(1, 9):
            move_mouse(x, y + int((to_y - y) * step / 8))  # each step's pixel rounded toward the start
            time.sleep(0.05)
        xdotool('mouseup', 1)

    def clear_with_ok(self, kiv):
        """Clear from the edit menu, and OK to the question it asks first."""
        self.menu_keys('c')
        rc, confirm = wait_until('the confirmation', lambda: (lambda r: r if r[0] == 0 else None)(
            peek('titled', '0x%x' % kiv.window, 'クリア - Kiv')), interval=0.3)
        box = window_of(confirm)
        ok = window_of(peek('control', '0x%x' % box[0], 'OK')[1], 'control')
        self.assertIsNotNone(ok, confirm)
        move_mouse(*center(ok[1]))
        xdotool('click', 1)

    def saved_bytes(self, kiv, window):
        """Ctrl+S, then the bytes of the saved kiv.m3u."""
        self.assertNotIn('保存しました', status(window))
        xdotool('key', 'ctrl+s')
        wait_until('the saved notice', lambda: '保存しました' in status(window))
        with open(os.path.join(kiv.profile, 'kiv.m3u'), 'rb') as f:
            return f.read()

    def saved_names(self, kiv, window):
        """Ctrl+S, then the file names in the saved kiv.m3u."""
        return [line.rsplit(b'\\', 1)[1].decode('ascii') for line in self.saved_bytes(kiv, window).split(b'\r\n')[:-1]]

    def saved_and_current(self, kiv, window, expected, current):
        """Ctrl+S, then the saved list and HOST_GETCURRENT are what is expected."""
        saved = self.saved_bytes(kiv, window).decode('ascii').split('\r\n')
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
            paths = write_music(kiv, NAMES)
            start_with_module(kiv, playlist_bytes(paths), QUIET_START)

            # "Song 2.wav" plays; the window opens as the tray menu's first item would.
            self.assertEqual(kiv.probe('send', WM_COMMAND, IDM_TRACKBASE + 3)[0], 0)
            wait_until('Song 2 current', lambda: kiv.probe('send', HOST_GETCURRENT, 1)[1] == 'result 3')
            window, frame, _ = show_window(kiv)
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
            self.drag(x, y, top_y - height // 2 + 2)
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
            self.clear_with_ok(kiv)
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
            files = write_music(kiv, ['One.wav', 'Two.wav', 'Three.wav'])
            music = os.path.dirname(files[0])
            # The same files again under other cases: one path as Windows compares paths.
            listed = [files[0], files[1], os.path.join(music, 'ONE.wav'), files[2], os.path.join(music, 'two.wav')]
            start_with_module(kiv, playlist_bytes(listed))
            window, frame, _ = show_window(kiv)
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

    def test_undo_of_remove_and_clear_gives_back_the_lines_kept_unloaded(self):
        with Kiv('edit-kept-e2e') as kiv:
            songs = write_music(kiv, ['Song %d.wav' % i for i in range(1, 5)])
            music = os.path.dirname(songs[0])
            song = [windows_path(p).encode('ascii') for p in songs]
            # Lines that do not load stay where they stand: at the head, and
            # after the tracks they followed.
            head = [b'#EXTM3U', b'X:\\offline\\head.mp3']
            after = {0: [b'#EXTINF:1,After one'], 1: [windows_path(os.path.join(music, 'gone.mp3')).encode('ascii')],
                     3: [b'notes.txt', b'X:\\offline\\last.mp3']}

            def listing(kept_tracks, with_head=True):
                lines = head[:] if with_head else []
                for i in kept_tracks:
                    lines += [song[i]] + after.get(i, [])
                return b''.join(line + b'\r\n' for line in lines)
            original = listing(range(4))
            start_with_module(kiv, original, QUIET_START)
            window, frame, _ = show_window(kiv)
            names = ['Song 1.wav', 'Song 2.wav', 'Song 3.wav', 'Song 4.wav']
            self.wait_names(window, names)

            # Song 2 and Song 4 go, with the lines after them; Ctrl+Z puts back
            # the file as it was, byte for byte.
            self.click_row(window, 1)
            self.click_row(window, 3, 'ctrl')
            xdotool('key', 'Delete')
            self.wait_names(window, ['Song 1.wav', 'Song 3.wav'])
            self.assertEqual(self.saved_bytes(kiv, window), listing([0, 2]))
            xdotool('key', 'ctrl+z')
            self.wait_names(window, names)
            self.assertEqual(self.saved_bytes(kiv, window), original)

            # Clear then Ctrl+Z: every kept line comes back, the head's too;
            # Ctrl+Y clears again and Ctrl+Z once more gives the same file.
            for redo in (False, True):
                if redo:
                    xdotool('key', 'ctrl+y')
                else:
                    self.clear_with_ok(kiv)
                self.wait_names(window, [])
                self.assertEqual(self.saved_bytes(kiv, window), b'')
                xdotool('key', 'ctrl+z')
                self.wait_names(window, names)
                self.assertEqual(self.saved_bytes(kiv, window), original)
            park_mouse()

    def test_moving_while_filtered_moves_among_the_tracks_shown(self):
        with Kiv('edit-filtered-move-e2e') as kiv:
            everything = ['Part 1.wav', 'Other b.wav', 'Part 2.wav', 'Other c.wav', 'Part 3.wav']
            paths = write_music(kiv, everything)
            start_with_module(kiv, playlist_bytes(paths))
            window, frame, _ = show_window(kiv)
            self.wait_names(window, everything)
            self.click_row(window, 0)
            xdotool('key', 'ctrl+f')
            time.sleep(0.3)
            xdotool('type', '--delay', 50, 'part')
            self.wait_names(window, ['Part 1.wav', 'Part 2.wav', 'Part 3.wav'])

            # Alt+Up on the last row shown: it trades places with the row above
            # it; the hidden tracks stay where they were.
            self.click_row(window, 2)
            xdotool('key', 'alt+Up')
            self.wait_names(window, ['Part 1.wav', 'Part 3.wav', 'Part 2.wav'])
            self.assertEqual(self.saved_names(kiv, window),
                             ['Part 1.wav', 'Other b.wav', 'Part 3.wav', 'Other c.wav', 'Part 2.wav'])

            # The first row shown dragged below the last.
            self.click_row(window, 0)
            found = rows(window)
            (x, y), _ = found[0]
            (_, last_y), _ = found[2]
            height = found[1][0][1] - found[0][0][1]
            self.drag(x, y, last_y + height // 2 + 2)
            self.wait_names(window, ['Part 3.wav', 'Part 2.wav', 'Part 1.wav'])
            self.assertEqual(self.saved_names(kiv, window),
                             ['Part 3.wav', 'Other b.wav', 'Part 2.wav', 'Other c.wav', 'Part 1.wav'])

            # Both undone; Esc shows the list as it was.
            xdotool('key', 'ctrl+z')
            time.sleep(0.2)
            xdotool('key', 'ctrl+z')
            self.wait_names(window, ['Part 1.wav', 'Part 2.wav', 'Part 3.wav'])
            xdotool('key', 'Escape')
            self.wait_names(window, everything)
            self.assertEqual(self.saved_names(kiv, window), everything)
            park_mouse()


if __name__ == '__main__':
    main()
