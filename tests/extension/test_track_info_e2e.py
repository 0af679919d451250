#!/usr/bin/env python3
"""Track information in the real kiv.exe with our own bass.dll and kiv.dll on Wine's desktop,
for files made by real taggers (the tag reader's fixtures): the playlist window's title,
artist, album and length columns and its total length, read on the window's own thread; and
with NoticeFormat=%artist% - %title% the balloon and the tray tip naming each started track
by its tags, a missing field taking its separator along, a file without tags by its name,
and a tip cut short never ending on half a character. A second start takes the tags from
the tags cache file the first one wrote at its close, without reading the files. Under a
Japanese locale (ANSI code page 932), ID3 text in Shift-JIS that says it is Latin-1 shows
as Japanese in the column, the notice and the tip.
The window's picture stays in build/artifacts (track-info-window.png)."""
import os
import re
import shutil
import subprocess
import time
import unittest

from kivtest import (BUILD_DIR, PROBE_EXE, Kiv, crop, main, move_mouse, park_mouse, playlist_bytes, screenshot, tooltips,
                     wait_until, windows_path)
from kivtest import peek_fields, rows, status
from test_module_e2e import show_window


MODULE = os.path.join(BUILD_DIR, 'bin', 'kiv.dll')
BASS_DLL = os.path.join(BUILD_DIR, 'bin', 'bass.dll')
FIXTURES = os.path.join(BUILD_DIR, 'tests', 'tags_reader', 'fixtures')
WM_COMMAND, IDM_TRACKBASE = 0x0111, 512
LONG_TITLE = 'x' * 126 + '\U0001D11E' + 'yz'
NOTICE_INI = b'[Config]\r\nPlayMode=0\r\nInitType=0\r\nNoticeFormat=%artist% - %title%\r\n'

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


def prepare(kiv, names, ini=None, module=True):
    """The fixtures named copied into the player's Music folder and listed in its kiv.m3u, our
    bass.dll (and kiv.dll unless module is False) beside it, and profile.ini when given: the
    tracks' paths."""
    tracks = copy_fixtures(kiv, names)
    with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
        f.write(playlist_bytes(tracks))
    if ini is not None:
        with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
            f.write(ini)
    if module:
        shutil.copy(MODULE, kiv.folder)
    shutil.copy(BASS_DLL, kiv.folder)
    return tracks


def pid_and_icon(kiv, name):
    """The player's process id and the middle of its drawn tray icon (the picture kept as name);
    the mouse parked away from it."""
    rc, out = kiv.probe('info')
    pid = int(re.search(r'pid (\d+)', out).group(1))
    x, y = kiv.wait_icon_drawn(name)
    park_mouse()
    return pid, (x + 8, y + 8)


def expect_notice_and_tip(kiv, pid, icon, track, text, tip):
    """The track of that number started: the player's notice says text, and the tray tip that
    the mouse on the icon brings, tip."""
    kiv.probe('post', WM_COMMAND, IDM_TRACKBASE + track)
    wait_until('the notice "%s"' % text, lambda: [t for _, owner, t in tooltips() if owner == pid] == [text])
    move_mouse(icon[0] + 1, icon[1])
    move_mouse(*icon)
    wait_until('the tray tip "%s"' % tip,
               lambda: [t for _, owner, t in tooltips() if owner != pid and t == tip])
    park_mouse()


class TrackInformation(unittest.TestCase):
    def setUp(self):
        for need in (MODULE, BASS_DLL, os.path.join(FIXTURES, 'stamp')):
            self.assertTrue(os.path.exists(need), need)

    def test_window_columns_and_total_length_of_a_tagged_folder(self):
        with Kiv('track-info-window') as kiv:
            tracks = prepare(kiv, [t[0] for t in TAGGED])
            kiv.start()
            found = show_window(kiv)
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

    def test_sorting_by_the_tag_columns(self):
        with Kiv('track-info-sort') as kiv:
            prepare(kiv, [t[0] for t in TAGGED])
            kiv.start()
            window = show_window(kiv)[0]
            titles = [t[1] for t in TAGGED]
            wait_until('the titles', lambda: [c[3] for _, c in rows(window)] == titles, interval=0.3)

            def headers():
                return {int(column): ((int(x), int(y)), arrow) for column, x, y, arrow in
                        peek_fields(r'header (\d+) (-?\d+) (-?\d+) (\w+)$', 'headers', '0x%x' % window)}

            def arrows():
                return {column: arrow for column, (_, arrow) in headers().items() if arrow != 'none'}

            def click_header(column):
                move_mouse(*headers()[column][0])
                subprocess.run(['xdotool', 'click', '1'], check=True)

            def names():
                return [c[1] for _, c in rows(window)]

            def saved_names():
                subprocess.run(['xdotool', 'key', 'ctrl+s'], check=True)
                wait_until('the saved notice', lambda: '保存しました' in status(window))
                with open(os.path.join(kiv.profile, 'kiv.m3u'), 'rb') as f:
                    return [line.rsplit(b'\\', 1)[1].decode('ascii') for line in f.read().split(b'\r\n')[:-1]]

            # Title by its header: natural order, the file without tags last.
            by_title = ['lame_cbr.mp3', 'id3v11.mp3', 'vorbis.ogg', 'wav_info.wav', 'mid3v2_utf8.mp3', 'src44.wav']
            click_header(3)
            wait_until('sorted by title', lambda: names() == by_title, interval=0.3)
            self.assertEqual(arrows(), {3: 'up'})
            # The tag columns went with their tracks.
            tagged = {t[0]: list(t[1:4]) for t in TAGGED}
            self.assertEqual([c[3:6] for _, c in rows(window)], [tagged[name] for name in by_title])
            self.assertEqual(saved_names(), by_title)
            # Again: the reversed order, the arrow turned.
            click_header(3)
            wait_until('sorted by title, reversed', lambda: names() == by_title[::-1], interval=0.3)
            self.assertEqual(arrows(), {3: 'down'})
            self.assertEqual(saved_names(), by_title[::-1])
            # Artist from its header: tracks without an artist last, in list order.
            by_artist = ['lame_cbr.mp3', 'vorbis.ogg', 'wav_info.wav', 'mid3v2_utf8.mp3', 'src44.wav', 'id3v11.mp3']
            click_header(4)
            wait_until('sorted by artist', lambda: names() == by_artist, interval=0.3)
            self.assertEqual(arrows(), {4: 'up'})
            # Ctrl+Z: back to the reversed title order; the arrow goes, as the order is no sort's now.
            subprocess.run(['xdotool', 'key', 'ctrl+z'], check=True)
            wait_until('the artist sort undone', lambda: names() == by_title[::-1], interval=0.3)
            self.assertEqual(arrows(), {})
            # The album from the sort menu (Alt+E, 並べ替え, アルバム順).
            for key in ('alt+e', 'o', 'b'):
                subprocess.run(['xdotool', 'key', key], check=True)
                time.sleep(0.3)
            by_album = ['lame_cbr.mp3', 'vorbis.ogg', 'wav_info.wav', 'mid3v2_utf8.mp3', 'src44.wav', 'id3v11.mp3']
            wait_until('sorted by album', lambda: names() == by_album, interval=0.3)
            self.assertEqual(arrows(), {5: 'up'})
            self.assertEqual(saved_names(), by_album)
            park_mouse()
            self.assertTrue(kiv.running())

    def test_notice_and_tip_by_notice_format(self):
        with Kiv('track-info-notice', icon_rgb=(0x30, 0xc0, 0xe8)) as kiv:
            tracks = prepare(kiv, ['lame_cbr.mp3', 'id3v11.mp3', 'src44.wav', 'lame_cbr48.mp3'], NOTICE_INI,
                             module=False)
            # A title whose 127th and 128th units are the halves of one character (U+1D11E): the
            # tip, 127 units at most, ends before it rather than on half of it.
            subprocess.run(['mid3v2', '-t', LONG_TITLE, tracks[3]], check=True, stdout=subprocess.DEVNULL)
            kiv.start()
            pid, icon = pid_and_icon(kiv, 'track-info-icon')
            # Artist and title; the title alone; no tags, the file name.
            for index, (text, tip) in enumerate([('Lame Artist - Lame Title - Kiv',) * 2,
                                                 ('Version One One - Kiv',) * 2, ('src44.wav - Kiv',) * 2,
                                                 (LONG_TITLE + ' - Kiv', LONG_TITLE[:126])]):
                expect_notice_and_tip(kiv, pid, icon, index, text, tip)
            self.assertTrue(kiv.running())


def replace_in_place(path, old, new):
    """A tag rewritten in place, as a tag editor may leave it: ID3v2 holds the text as UTF-16,
    ID3v1 as Latin-1; the size stays."""
    with open(path, 'rb') as f:
        data = f.read()
    changed = data
    for encoding in ('utf-16-le', 'latin-1'):
        changed = changed.replace(old.encode(encoding), new.encode(encoding))
    assert changed != data and len(changed) == len(data)
    with open(path, 'r+b') as f:
        f.write(changed)


def japanese_environment():
    """The environment for Wine with the ANSI code page 932, or None with the reason."""
    env = dict(os.environ, LANG='ja_JP.UTF-8', LC_ALL='ja_JP.UTF-8')
    result = subprocess.run(['wine', PROBE_EXE, 'acp'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, timeout=60)
    answer = result.stdout.decode('ascii', 'replace').strip()
    if answer != 'acp 932':
        return None, ('Wine gives no ANSI code page 932 with LANG=ja_JP.UTF-8 (GetACP: %r); generate the '
                      'locale (scripts/deps.sh: locales, ja_JP.UTF-8)' % answer)
    return env, None


class TagsCacheFile(unittest.TestCase):
    def test_second_start_takes_the_tags_from_the_cache_file(self):
        with Kiv('track-info-cache') as kiv:
            tracks = prepare(kiv, ['lame_cbr.mp3', 'vorbis.ogg'])
            cache = os.path.join(kiv.profile, 'tags.cache')

            def titles_after_start():
                kiv.start()
                window = show_window(kiv)[0]
                wait_until('every track read', lambda: (lambda p: p and '合計' in p[0])(status(window)),
                           interval=0.3)
                titles = [c[3] for _, c in rows(window)]
                kiv.probe('close')
                self.assertEqual(kiv.wait_exit(), 0)
                return titles

            self.assertEqual(titles_after_start(), ['Lame Title', 'Vorbis Title'])
            with open(cache, 'rb') as f:
                self.assertEqual(f.read(8), b'KivTags\x1a', 'written when the player closed')
            self.assertFalse(os.path.exists(cache + '.tmp'))
            # The tag changed, size and write time kept: the second start believes the cache
            # and does not read the file.
            stamp = os.stat(tracks[0])
            replace_in_place(tracks[0], 'Lame Title', 'Lake Tiles')
            os.utime(tracks[0], ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
            self.assertEqual(titles_after_start(), ['Lame Title', 'Vorbis Title'])
            # A new write time: read again.
            os.utime(tracks[0], ns=(stamp.st_atime_ns, stamp.st_mtime_ns + 2 * 10 ** 9))
            self.assertEqual(titles_after_start(), ['Lake Tiles', 'Vorbis Title'])

    def test_a_damaged_cache_file_breaks_neither_the_window_nor_the_player(self):
        with Kiv('track-info-cache-damaged') as kiv:
            prepare(kiv, ['lame_cbr.mp3'])
            # A header that claims far more than there is, then noise.
            with open(os.path.join(kiv.profile, 'tags.cache'), 'wb') as f:
                f.write(b'KivTags\x1a\x01\x00\x00\x00\xff\xff\xff\x7f\xff\xff\xff\xff' + os.urandom(4096))
            kiv.start()
            window = show_window(kiv)[0]
            wait_until('the tags read from the file',
                       lambda: [c[3] for _, c in rows(window)] == ['Lame Title'], interval=0.3)
            self.assertTrue(kiv.running())
            kiv.probe('close')
            self.assertEqual(kiv.wait_exit(), 0)
            with open(os.path.join(kiv.profile, 'tags.cache'), 'rb') as f:
                rebuilt = f.read()
            self.assertEqual(rebuilt[:12], b'KivTags\x1a\x01\x00\x00\x00')
            self.assertEqual(rebuilt[12:16], b'\x01\x00\x00\x00', 'one record, written anew')


class JapaneseLocale(unittest.TestCase):
    def test_shift_jis_said_to_be_latin1_shows_as_japanese(self):
        env, reason = japanese_environment()
        if env is None:
            self.skipTest(reason)
        with Kiv('track-info-sjis', icon_rgb=(0xe0, 0x60, 0x20)) as kiv:
            prepare(kiv, ['sjis_v2.mp3', 'sjis_v1.mp3'], NOTICE_INI)
            kiv.start(env=env)
            window = show_window(kiv)[0]

            def cells():
                return [c[3:5] for _, c in rows(window)]
            try:
                wait_until('the Japanese tags in the columns',
                           lambda: cells() == [['日本語のタイトル', '歌手'], ['題名', '歌手名']], interval=0.3)
            except AssertionError:
                self.assertEqual(cells(), [['日本語のタイトル', '歌手'], ['題名', '歌手名']])
            pid, icon = pid_and_icon(kiv, 'track-info-sjis-icon')
            text = '歌手 - 日本語のタイトル - Kiv'
            expect_notice_and_tip(kiv, pid, icon, 0, text, text)
            self.assertTrue(kiv.running())


if __name__ == '__main__':
    main()
