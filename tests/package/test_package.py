#!/usr/bin/env python3
"""The download, scripts/package.sh's zip, as a user gets it.

Built: the script run twice, once into a kept release folder and once into a fresh
one elsewhere, gives the same bytes; the zip holds what a user needs in a fixed
order, the three binaries carry the version of res/version.h, and kiv.exe and bass.dll
stay small. Played: unzipped into a fresh folder, that kiv.exe plays a playlist with the
zip's own bass.dll into the null sink, opens the window of the zip's kiv.dll, and
saves into the zip's profile folder at close."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import kivtest

sys.path.insert(0, os.path.join(kivtest.SOURCE_DIR, 'tests', 'bass'))
import soundcheck  # noqa: E402

PACKAGE_DIR = os.path.join(kivtest.BUILD_DIR, 'package')
WM_COMMAND = 0x0111
IDM_SHOWWINDOW, IDM_PLAY = 256, 258
HOST_GETCOUNT = 0x8205

ENTRIES = ['kiv.exe', 'bass.dll', 'kiv.dll', 'kiv-en.dll', 'readme.txt', 'license.txt',
           'profile/', 'profile/profile.ini', 'profile/kiv.m3u']
# Every key the player reads, at its default.
DEFAULTS = {'PlayMode': '2', 'Volume': '100', 'Mute': '0', 'Tracks': '20', 'AutoSave': '1',
            'InitType': '1', 'AllowExt': '.mp3;.ogg;.wav;.wma;', 'MediaKeys': '1', 'NoticeFormat': '',
            'Language': 'ja', 'Position': '-1'}


def version():
    with open(os.path.join(kivtest.SOURCE_DIR, 'res', 'version.h')) as f:
        text = f.read()
    return tuple(int(re.search(r'#define KIV_VERSION_%s (\d+)' % p, text).group(1))
                 for p in ('MAJOR', 'MINOR', 'PATCH'))


def zip_path(name):
    return os.path.join(PACKAGE_DIR, 'dist-' + name, 'kiv-%d.%d.%d-win32.zip' % version())


def package(name, fresh):
    """Runs the package script into build/package/release-NAME; returns the zip's path."""
    release = os.path.join(PACKAGE_DIR, 'release-' + name)
    dist = os.path.join(PACKAGE_DIR, 'dist-' + name)
    if fresh:
        shutil.rmtree(release, ignore_errors=True)
    shutil.rmtree(dist, ignore_errors=True)
    env = dict(os.environ, KIV_RELEASE_DIR=release, KIV_DIST_DIR=dist)
    result = subprocess.run(['bash', os.path.join(kivtest.SOURCE_DIR, 'scripts', 'package.sh')], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
    output = result.stdout.decode('utf-8', 'replace')
    if result.returncode != 0:
        raise AssertionError('package.sh failed (%d):\n%s' % (result.returncode, output[-4000:]))
    print(output.strip().splitlines()[-4:])
    return zip_path(name)


def pe_timestamp(data):
    header = int.from_bytes(data[0x3C:0x40], 'little')
    assert data[header:header + 4] == b'PE\0\0'
    return int.from_bytes(data[header + 8:header + 12], 'little')


def version_block(data):
    """The fixed file and product versions and the strings of a version resource,
    found by its signature (VS_FIXEDFILEINFO) and read as UTF-16."""
    at = data.find(b'\xbd\x04\xef\xfe')
    assert at > 0, 'no version block'
    words = [int.from_bytes(data[at + i:at + i + 4], 'little') for i in range(0, 52, 4)]
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    text = data[at:at + 2048].decode('utf-16-le', 'replace')
    strings = dict(re.findall(r'(FileVersion|ProductVersion|OriginalFilename)\x00+([^\x00]+)', text))
    return split(words[2], words[3]), split(words[4], words[5]), strings


class Built(unittest.TestCase):
    def test_two_builds_give_the_same_zip_with_what_a_user_needs(self):
        kept = package('a', fresh=False)
        again = package('b', fresh=True)
        with open(kept, 'rb') as f:
            first = f.read()
        with open(again, 'rb') as f:
            self.assertEqual(first, f.read(), 'two builds of one commit differ')

        with zipfile.ZipFile(kept) as archive:
            self.assertEqual([i.filename for i in archive.infolist()], ENTRIES)
            files = {name: archive.read(name) for name in ENTRIES if not name.endswith('/')}
        major, minor, patch = version()
        dotted = '%d.%d.%d' % (major, minor, patch)
        self.assertLess(len(files['kiv.exe']), 48 * 1024)
        self.assertLessEqual(len(files['bass.dll']), 200 * 1024)
        for name in ('kiv.exe', 'bass.dll', 'kiv.dll'):
            data = files[name]
            self.assertEqual(pe_timestamp(data), 0, name)
            for folder in (kivtest.SOURCE_DIR, kivtest.BUILD_DIR):
                self.assertNotIn(folder.encode(), data, name)
            fixed, product, strings = version_block(data)
            self.assertEqual(fixed, (major, minor, patch, 0), name)
            self.assertEqual(product, (major, minor, patch, 0), name)
            self.assertEqual(strings.get('OriginalFilename'), name)
            if name != 'kiv.exe':
                self.assertEqual(strings.get('FileVersion'), dotted, name)
        self.assertEqual(version_block(files['kiv.exe'])[2]['FileVersion'], '%d,%d,%d,0' % (major, minor, patch))
        # The English texts: a small library of resources, the same bytes on every build.
        self.assertLessEqual(len(files['kiv-en.dll']), 4096)
        self.assertEqual(pe_timestamp(files['kiv-en.dll']), 0)
        for folder in (kivtest.SOURCE_DIR, kivtest.BUILD_DIR):
            self.assertNotIn(folder.encode(), files['kiv-en.dll'])

        readme = files['readme.txt']
        self.assertTrue(readme.startswith(b'\xef\xbb\xbf'))
        text = readme[3:].decode('utf-8')
        self.assertNotIn('\n', text.replace('\r\n', ''))
        self.assertIn('Kiv ' + dotted, text)
        for words in ('始め方', 'Getting started', 'MediaKeys', 'NoticeFormat', 'Language', 'kiv-en.dll', 'stb_vorbis',
                      'MinGW-w64', 'profile.ini'):
            self.assertIn(words, text)
        self.assertIn(b'MIT License', files['license.txt'])
        self.assertIn(b'Sean Barrett', files['license.txt'])

        ini = files['profile/profile.ini'].decode('ascii')
        values = dict(line.split('=', 1) for line in ini.split('\r\n') if '=' in line and not line.startswith(';'))
        self.assertEqual(values, DEFAULTS)
        self.assertEqual(files['profile/kiv.m3u'], b'')


class Played(unittest.TestCase):
    def setUp(self):
        os.makedirs(kivtest.RUNS, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix='package-', dir=kivtest.RUNS)
        self.process = None
        self.exe_path = None
        self.log = None

    def tearDown(self):
        kivtest.end_player(self.process, self.exe_path)
        if self.log:
            self.log.close()

    def test_unzipped_player_plays_opens_its_window_and_saves_into_its_profile(self):
        archive = zip_path('a')
        self.assertTrue(os.path.isfile(archive), 'run the package_built test first')
        with zipfile.ZipFile(archive) as z:
            z.extractall(self.folder)
        tone = os.path.join(self.folder, '440.mp3')
        soundcheck.make_tone(tone, 440, 1.0, 'mp3')
        profile = os.path.join(self.folder, 'profile')
        with open(os.path.join(profile, 'kiv.m3u'), 'wb') as f:
            f.write(kivtest.playlist_bytes([tone]))
        # As a user edits it: stop after the track, so the recording holds it once.
        settings = os.path.join(profile, 'profile.ini')
        with open(settings, 'rb') as f:
            shipped = f.read()
        self.assertIn(b'\r\nPlayMode=2\r\n', shipped)
        with open(settings, 'wb') as f:
            f.write(shipped.replace(b'\r\nPlayMode=2\r\n', b'\r\nPlayMode=0\r\n'))

        exe = os.path.join(self.folder, 'kiv.exe')
        self.exe_path = kivtest.windows_path(exe)
        self.log = open(os.path.join(self.folder, 'wine.log'), 'wb')
        self.process = subprocess.Popen(['wine', exe], cwd=self.folder, stdout=self.log, stderr=subprocess.STDOUT)
        rc, out = kivtest.probe('--exe', self.exe_path, 'wait', 30000, timeout=90)
        self.assertEqual(rc, 0, out)
        self.assertEqual(kivtest.probe('--exe', self.exe_path, 'send', HOST_GETCOUNT)[1], 'result 1')

        record = os.path.join(kivtest.ARTIFACTS, 'sound-package.raw')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        recorder = soundcheck.Recorder(record)
        recorder.start()
        try:
            time.sleep(0.3)
            kivtest.probe('--exe', self.exe_path, 'post', WM_COMMAND, IDM_PLAY)
            time.sleep(2.2)
        finally:
            left, _ = recorder.stop()
        found, _ = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        self.assertEqual(len(found), 1, found)
        self.assertAlmostEqual(found[0]['freq'], 440, delta=5)
        self.assertAlmostEqual(found[0]['length'], 1.0, delta=0.05)

        # The window comes from the zip's kiv.dll.
        kivtest.probe('--exe', self.exe_path, 'post', WM_COMMAND, IDM_SHOWWINDOW)
        rc, out = kivtest.probe('--exe', self.exe_path, '--class', 'KivPlaylistWindow', 'wait', 20000, timeout=60)
        self.assertEqual(rc, 0, out)

        kivtest.probe('--exe', self.exe_path, 'close')
        self.assertEqual(self.process.wait(30), 0)
        with open(settings, 'rb') as f:
            ini = f.read().decode('latin-1')
        # The player wrote its position into the shipped file and kept the rest.
        self.assertTrue(ini.startswith('; Kiv settings.'), ini[:80])
        self.assertIn('Position=0', ini)
        self.assertIn('\r\nPlayMode=0\r\n', ini)
        self.assertIn('\r\nMediaKeys=1\r\n', ini)
        shutil.rmtree(self.folder, ignore_errors=True)


if __name__ == '__main__':
    kivtest.main()
