#!/usr/bin/env python3
"""[Config] Language in the real player: the items of the main menu and of the
track menu as the player builds them (read from inside the player by the
probe's menu hook), the notice that the audio library could not start (the
player's folder has no bass.dll), and the title and first button of the
playlist window of our kiv.dll. "en" gives English from kiv-en.dll beside
kiv.exe; no setting, "ja", another value, or a text library that is missing,
broken or of another kind gives Japanese, and the player keeps running. The
window holds both languages itself and follows the setting alone."""
import os
import re
import shutil
import unittest

from kivtest import BUILD_DIR, Kiv, main, playlist_bytes, visible_windows, wait_until, write_wav

TEXT_LIBRARY = os.path.join(BUILD_DIR, 'bin', 'kiv-en.dll')
MODULE = os.path.join(BUILD_DIR, 'bin', 'kiv.dll')
WINDOW_CLASS = 'KivPlaylistWindow'
MENU_HOOK = os.path.join(BUILD_DIR, 'tests', 'e2e', 'menuhook.dll')
WM_TRAYNOTIFY, WM_COMMAND, WM_KEYDOWN = 0x8001, 0x0111, 0x0100
WM_LBUTTONUP, WM_RBUTTONUP, VK_ESCAPE, IDM_SHOWWINDOW, IDM_PLAY = 0x0202, 0x0205, 0x1B, 256, 258

JAPANESE = {
    'main': [(256, 'ウィンドウ表示(&V)'), '-', (257, '前の曲(&F)'), (258, '再生(&P)'), (259, '一時停止(&Q)'),
             (260, '停止(&S)'), (261, '次の曲(&N)'), '-', (262, '終了(&X)')],
    'notice': 'BASSの初期化に失敗しました - Kiv',
    'window': ('Kiv - プレイリスト', 'ファイルを追加(&A)...'),
}
ENGLISH = {
    'main': [(256, 'Show &Window'), '-', (257, 'Pre&vious'), (258, '&Play'), (259, 'Pa&use'), (260, '&Stop'),
             (261, '&Next'), '-', (262, 'E&xit')],
    'notice': 'BASS could not be initialised - Kiv',
    'window': ('Kiv - Playlist', '&Add Files...'),
}
# The track menu has no words of its own: numbers and file names in every language.
TRACK_MENU = [(512, '1\tone.wav'), (513, '2\ttwo.wav')]

# name, value of Language (None: no key), what stands as kiv-en.dll beside kiv.exe,
# the player's texts, the window's texts
CASES = [
    ('english', 'en', 'library', ENGLISH, ENGLISH),
    ('english-capitals', 'EN', 'library', ENGLISH, ENGLISH),
    ('unset', None, 'library', JAPANESE, JAPANESE),
    ('japanese', 'ja', 'library', JAPANESE, JAPANESE),
    ('unknown-value', 'fr', 'library', JAPANESE, JAPANESE),
    ('library-missing', 'en', None, JAPANESE, ENGLISH),
    ('library-broken', 'en', 'broken', JAPANESE, ENGLISH),
    ('library-of-another-kind', 'en', 'foreign', JAPANESE, ENGLISH),
]


def parse_menus(text):
    """The popups written by the menu hook: a list of item lists."""
    menus = []
    for line in text.splitlines():
        if line.startswith('menu '):
            menus.append([])
        elif menus and line == '-':
            menus[-1].append('-')
        elif menus and '|' in line:
            number, label = line.split('|', 1)
            menus[-1].append((int(number), label))
    return menus


class Language(unittest.TestCase):
    def open_menu(self, kiv, button):
        """Opens a tray menu with the hook set; its items as the player built them."""
        with kiv.hooked('menuhook') as log:
            kiv.probe('post', WM_TRAYNOTIFY, 0, button)
            wait_until('the menu', lambda: visible_windows('menus'), interval=0.2)

            def written():
                if not os.path.exists(log):
                    return None
                with open(log, 'rb') as f:
                    menus = parse_menus(f.read().decode('utf-8'))
                return menus if menus and len(menus[-1]) >= 1 else None
            menus = wait_until('the menu items', written)
            kiv.probe('post', WM_KEYDOWN, VK_ESCAPE)
            wait_until('the menu closed', lambda: not visible_windows('menus'), interval=0.2)
            return menus[-1]

    def test_language_setting_chooses_the_texts_of_menus_and_notices(self):
        tracks = os.path.join(BUILD_DIR, 'e2e-runs', 'language-tracks')
        os.makedirs(tracks, exist_ok=True)
        paths = [os.path.join(tracks, n) for n in ('one.wav', 'two.wav')]
        for p in paths:
            write_wav(p)
        for name, value, library, texts, window_texts in CASES:
            with self.subTest(name):
                files = {'kiv.m3u': playlist_bytes(paths)}
                if value is not None:
                    files['profile.ini'] = ('[Config]\r\nLanguage=%s\r\n' % value).encode('ascii')
                with Kiv('language-' + name, files=files) as kiv:
                    shutil.copy(MODULE, os.path.join(kiv.folder, 'kiv.dll'))
                    beside = os.path.join(kiv.folder, 'kiv-en.dll')
                    if library == 'library':
                        shutil.copy(TEXT_LIBRARY, beside)
                    elif library == 'broken':
                        with open(beside, 'wb') as f:
                            f.write(b'MZ' + b'\xff' * 600)
                    elif library == 'foreign':
                        shutil.copy(MENU_HOOK, beside)
                    kiv.start()
                    self.assertEqual(self.open_menu(kiv, WM_RBUTTONUP), texts['main'])
                    self.assertEqual(self.open_menu(kiv, WM_LBUTTONUP), TRACK_MENU)
                    kiv.probe('post', WM_COMMAND, IDM_PLAY)
                    notice = wait_until('the notice', lambda: [t for _, t in visible_windows('tooltips')
                                                               if t.endswith(' - Kiv')])
                    self.assertEqual(notice, [texts['notice']])

                    kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
                    rc, out = kiv.probe('--class', WINDOW_CLASS, 'wait', 20000)
                    self.assertEqual(rc, 0, out)
                    window = ['--class', WINDOW_CLASS]
                    title = wait_until('the window shown', lambda: re.search(
                        r'visible 1 .* title=(.*)$', kiv.probe(*window, 'info')[1]))
                    self.assertEqual(title.group(1), window_texts['window'][0])
                    rc, out = kiv.probe(*window, 'childrect', 'Button')
                    self.assertEqual(out.split('text=', 1)[1], window_texts['window'][1])
                    self.assertTrue(kiv.running())


if __name__ == '__main__':
    main()
