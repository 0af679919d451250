#!/usr/bin/env python3
"""Our playlist window module, kiv.dll, in the real player on Wine's desktop, the
way a user gets to it: a right click on the tray icon, the first item of the
main menu (ウィンドウ表示(&V)). It lists the demo playlist, adds a folder through
its own button and the folder picker, saves with Ctrl+S, and a double click on a
row plays that track, which the scripted audio library records. The pictures
stay in build/artifacts (module-window.png)."""
import os
import re
import shutil
import unittest

from kivtest import (BUILD_DIR, Kiv, crop, main, move_mouse, park_mouse, peek, playlist_bytes, rows, screenshot,
                     status, visible_windows, wait_until, window_of, windows_path, write_wav, xdotool)

MODULE = os.path.join(BUILD_DIR, 'bin', 'kiv.dll')
AUDIO_DOUBLE = os.path.join(BUILD_DIR, 'tests', 'bassdouble', 'bass.dll')
WINDOW_CLASS = 'KivPlaylistWindow'
WM_COMMAND, IDM_SHOWWINDOW = 0x0111, 256


def center(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


def start_with_module(kiv, playlist, ini=None):
    """The player started with our kiv.dll and the scripted audio library beside it, the bytes
    of its kiv.m3u given, and of its profile.ini when given."""
    with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
        f.write(playlist)
    if ini is not None:
        with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
            f.write(ini)
    shutil.copy(MODULE, os.path.join(kiv.folder, 'kiv.dll'))
    shutil.copy(AUDIO_DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
    kiv.start()


def wait_window(kiv):
    """(handle, frame, title) of the playlist window once it is there."""
    return wait_until('the playlist window',
                      lambda: window_of(peek('window', '0x%x' % kiv.window, WINDOW_CLASS)[1]), interval=0.3)


def show_window(kiv):
    """The show-window command, as the tray menu's first item gives it; then the playlist
    window as wait_window gives it."""
    kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
    return wait_window(kiv)


class ModuleFromTheTrayMenu(unittest.TestCase):
    def test_lists_adds_a_folder_saves_and_plays_on_double_click(self):
        with Kiv('module-e2e', icon_rgb=(0xe8, 0x30, 0xa0)) as kiv:
            demo = os.path.join(kiv.folder, 'Demo')
            live = os.path.join(kiv.folder, 'Live at the Harbour')
            os.makedirs(demo)
            os.makedirs(live)
            tracks = [os.path.join(demo, name) for name in ('01 Morning Light.wav', '02 Paper Moon.wav',
                                                           '03 Slow River.wav')]
            for path in tracks + [os.path.join(live, 'Opening.wav'), os.path.join(live, 'Night Train.wav')]:
                write_wav(path)
            start_with_module(kiv, playlist_bytes(tracks))

            # The real menu: right click on the drawn icon, then its first item.
            x, y = kiv.wait_icon_drawn('module-tray-icon')
            park_mouse()
            move_mouse(x + 8, y + 8)
            xdotool('click', 3)
            menus = wait_until('the main menu', lambda: visible_windows('menus'), interval=0.2)
            (left, top, right, bottom), _ = menus[0]
            move_mouse(left + 30, top + 11)
            xdotool('click', 1)

            found = wait_window(kiv)
            window, frame, title = found
            self.assertEqual(title, 'Kiv - プレイリスト')
            shown = wait_until('three rows', lambda: (lambda r: r if len(r) == 3 else None)(rows(window)))
            self.assertEqual([cells[1] for _, cells in shown],
                             ['01 Morning Light.wav', '02 Paper Moon.wav', '03 Slow River.wav'])
            self.assertEqual(shown[0][1][2], windows_path(demo))

            # Its own button opens the folder picker; the path goes into the
            # picker's name field and Enter answers it.
            rc, lines = peek('control', '0x%x' % window, 'フォルダを追加(&D)...')
            button = window_of(lines, 'control')
            self.assertIsNotNone(button, lines)
            move_mouse(*center(button[1]))
            xdotool('click', 1)
            picker = wait_until('the folder picker',
                                lambda: (lambda r: r[1] if r[0] == 0 else None)(
                                    peek('titled', '0x%x' % kiv.window, 'フォルダを追加')),
                                interval=0.3)
            edit = window_of(picker, 'edit')
            self.assertIsNotNone(edit, picker)
            self.assertEqual(peek('settext', '0x%x' % edit[0], windows_path(live))[0], 0)
            move_mouse(*center(edit[1]))
            xdotool('click', 1)
            xdotool('key', 'Return')
            added = wait_until('five rows', lambda: (lambda r: r if len(r) == 5 else None)(rows(window)))
            self.assertEqual(sorted(cells[1] for _, cells in added if cells[2] == windows_path(live)),
                             ['Night Train.wav', 'Opening.wav'])
            self.assertIn('未保存の変更があります', status(window))
            self.assertEqual(kiv.probe('send', 0x8205)[1], 'result 5')

            # Ctrl+S on the window saves through the player.
            move_mouse(*center(frame))
            xdotool('key', 'ctrl+s')
            wait_until('the saved notice', lambda: '保存しました' in status(window))
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'rb') as f:
                saved = f.read().decode('ascii').split('\r\n')
            self.assertEqual(saved[:-1], [cells[2] + '\\' + cells[1] for _, cells in added])
            self.assertEqual(kiv.probe('send', 0x8209)[1], 'result 0')

            # A real double click on the second row plays it.
            (row_x, row_y), _ = added[1]
            move_mouse(row_x, row_y)
            xdotool('click', '--repeat', 2, '--delay', 80, 1)
            wait_until('the second track current', lambda: kiv.probe('send', 0x8203, 1)[1] == 'result 1')
            log_path = os.path.join(kiv.folder, 'bass-calls.log')
            opened = wait_until('the track opened by the audio library', lambda: re.findall(
                r'^BASS_StreamCreateFile .*"(.*)"$', open(log_path, encoding='utf-8').read(), re.M))
            self.assertEqual(opened, [added[1][1][2] + '\\' + added[1][1][1]])
            wait_until('the play mark on the second row', lambda: rows(window)[1][1][0].startswith('\u25b6'))

            park_mouse()
            screenshot('module-desktop')
            rc, lines = peek('window', '0x%x' % kiv.window, WINDOW_CLASS)
            _, frame, _ = window_of(lines)
            crop('module-desktop', frame, 'module-window')

            # Closing the window hides it and leaves the track playing.
            xdotool('key', 'Escape')
            wait_until('the window hidden', lambda: peek('window', '0x%x' % kiv.window, WINDOW_CLASS)[0] == 1)
            self.assertEqual(kiv.probe('send', 0x8203, 1)[1], 'result 1')
            self.assertNotIn('BASS_ChannelPause', open(log_path, encoding='utf-8').read())


if __name__ == '__main__':
    main()
