#!/usr/bin/env python3
"""One player per profile: files and folders on kiv.exe's command line join the end of the
list and the first of them plays; a second start of the same copy hands its command line to
the first and ends with 0, without arguments it shows the first's playlist window; another
copy with a profile of its own runs beside it. The scripted bass.dll double beside each copy
tells what was played. And the hostile side: broken WM_COPYDATA requests change nothing."""
import os
import shutil
import unittest

from kivtest import BUILD_DIR, Kiv, double_calls, main, playlist_bytes, wait_until, windows_path, write_wav

DOUBLE = os.path.join(BUILD_DIR, 'tests', 'bassdouble', 'bass.dll')
MODULE = os.path.join(BUILD_DIR, 'bin', 'kiv.dll')
WM_COPYDATA = 0x004A
HOST_GETCURRENT, HOST_GETCOUNT = 0x8203, 0x8205


def created_paths(kiv):
    """Paths of the streams the double created, in order."""
    return [text for name, _, result, text in double_calls(kiv) if name == 'BASS_StreamCreateFile' and result]


def answer(kiv, message, wparam=0):
    rc, out = kiv.probe('send', message, wparam)
    assert rc == 0, out
    return int(out.split()[1])


class SingleInstance(unittest.TestCase):
    def make(self, name, tracks=2):
        """A copy with the double, a list of tracks a.wav, b.wav... and play mode 1."""
        kiv = Kiv(name)
        shutil.copy(DOUBLE, kiv.folder)
        self.media = os.path.join(kiv.folder, 'music folder')
        os.makedirs(self.media)
        listed = []
        for i in range(tracks):
            listed.append(os.path.join(self.media, 'listed %d.wav' % i))
            write_wav(listed[-1])
        with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
            f.write(playlist_bytes(listed))
        with open(os.path.join(kiv.profile, 'profile.ini'), 'wb') as f:
            f.write(b'[Config]\r\nPlayMode=1\r\nInitType=2\r\n')
        return kiv

    def new_file(self, name):
        path = os.path.join(self.media, name)
        write_wav(path)
        return path

    def test_a_second_start_hands_its_files_to_the_first_and_ends(self):
        with self.make('instance-second') as kiv:
            kiv.start()
            self.assertEqual(2, answer(kiv, HOST_GETCOUNT))
            one = self.new_file('new one.wav')
            two = self.new_file('new two.wav')
            # A relative name, from the second start's own current folder; and a quoted path
            # with spaces.
            rc = kiv.run_again('new one.wav', windows_path(two), cwd=self.media)
            self.assertEqual(0, rc)
            wait_until('the files in the list', lambda: answer(kiv, HOST_GETCOUNT) == 4)
            self.assertEqual(2, answer(kiv, HOST_GETCURRENT, 1), 'the first of them is current')
            wait_until('the first of them played',
                       lambda: created_paths(kiv) and created_paths(kiv)[-1] == windows_path(one))
            rc, out = kiv.probe('count')
            self.assertEqual('windows 1', out, 'one player')
            self.assertTrue(kiv.has_icon())
            self.assertTrue(kiv.running())

            # Once more while the track plays: the new one starts, added after the others.
            three = self.new_file('new three.wav')
            self.assertEqual(0, kiv.run_again(windows_path(three)))
            wait_until('the third played',
                       lambda: created_paths(kiv) and created_paths(kiv)[-1] == windows_path(three))
            self.assertEqual(5, answer(kiv, HOST_GETCOUNT))
            self.assertEqual(4, answer(kiv, HOST_GETCURRENT, 1))
            self.assertEqual('windows 1', kiv.probe('count')[1])

    def test_a_second_start_without_arguments_shows_the_playlist_window(self):
        with self.make('instance-show') as kiv:
            shutil.copy(MODULE, kiv.folder)
            kiv.start()
            self.assertNotEqual(0, kiv.probe('--class', 'KivPlaylistWindow', 'find')[0], 'not shown at start')
            self.assertEqual(0, kiv.run_again())
            wait_until('the playlist window',
                       lambda: 'visible 1' in kiv.probe('--class', 'KivPlaylistWindow', 'info')[1])
            self.assertEqual(2, answer(kiv, HOST_GETCOUNT), 'nothing added')
            self.assertEqual([], created_paths(kiv), 'nothing played')
            self.assertEqual('windows 1', kiv.probe('count')[1])

    def test_a_first_start_with_a_folder_adds_it_and_plays_its_first_file(self):
        with self.make('instance-first') as kiv:
            album = os.path.join(kiv.folder, 'album')
            os.makedirs(album)
            write_wav(os.path.join(album, '01 only.wav'))
            kiv.start(windows_path(album))
            wait_until('the folder in the list', lambda: answer(kiv, HOST_GETCOUNT) == 3)
            wait_until('its file played', lambda: created_paths(kiv) ==
                       [windows_path(os.path.join(album, '01 only.wav'))])
            self.assertEqual(2, answer(kiv, HOST_GETCURRENT, 1))

    def test_two_started_at_once_end_with_one_player(self):
        with self.make('instance-race') as kiv:
            import subprocess
            one = self.new_file('raced.wav')
            log = open(os.path.join(kiv.folder, 'wine-race.log'), 'wb')
            racers = [subprocess.Popen(['wine', kiv.exe, windows_path(one)], cwd=kiv.folder, stdout=log,
                                       stderr=subprocess.STDOUT) for _ in range(2)]
            try:
                codes = []
                deadline = 90
                # One of them stays as the player; the other hands over and ends with 0.
                import time
                start = time.monotonic()
                while len(codes) < 1 and time.monotonic() - start < deadline:
                    codes = [p.poll() for p in racers if p.poll() is not None]
                    time.sleep(0.2)
                self.assertEqual([0], codes)
                wait_until('both requests in the one list', lambda: kiv.probe('send', HOST_GETCOUNT)[0] == 0 and
                           answer(kiv, HOST_GETCOUNT) == 4)
                self.assertEqual('windows 1', kiv.probe('count')[1])
                time.sleep(1)
                self.assertEqual(1, sum(p.poll() is None for p in racers))
            finally:
                kiv.probe('close')
                for p in racers:
                    try:
                        p.wait(20)
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.wait(10)
                log.close()

    def test_another_copy_with_its_own_profile_runs_beside(self):
        with self.make('instance-a') as a, self.make('instance-b') as b:
            a.start()
            b.start()
            self.assertTrue(a.running() and b.running())
            self.assertTrue(a.has_icon() and b.has_icon())
            song = self.new_file('for b.wav')
            self.assertEqual(0, b.run_again(windows_path(song)))
            wait_until('b took it', lambda: answer(b, HOST_GETCOUNT) == 3)
            self.assertEqual(2, answer(a, HOST_GETCOUNT))

    def test_broken_requests_change_nothing(self):
        with self.make('instance-hostile') as kiv:
            kiv.start()
            profile = windows_path(kiv.profile) + '\\'
            song = self.new_file('asked.wav')
            for kind in ('zero', 'odd', 'noterm', 'short', 'magic', 'version', 'profile', 'huge'):
                rc, out = kiv.probe('broken', kind, profile, windows_path(song), timeout=120)
                self.assertEqual((0, 'result 0'), (rc, out), kind)
                self.assertEqual(2, answer(kiv, HOST_GETCOUNT), kind)
            # Well formed, but nothing valid to add: a relative path, one with a control
            # character, a file that is not there. Taken, and nothing changes.
            rc, out = kiv.probe('open', profile, 'asked.wav', windows_path(song) + '\x01',
                                windows_path(song) + '.gone')
            self.assertEqual('result 1', out)
            rc, out = kiv.probe('flood', 10000, profile, windows_path(song), timeout=280)
            self.assertEqual('failed 0 refused 10000 taken 0', out)
            self.assertTrue(kiv.running())
            self.assertEqual(2, answer(kiv, HOST_GETCOUNT))
            self.assertEqual([], created_paths(kiv))
            # The profile as Windows compares folders, in other case: what is asked is added.
            rc, out = kiv.probe('open', profile.upper(), windows_path(song))
            self.assertEqual('result 1', out)
            wait_until('the one valid request', lambda: answer(kiv, HOST_GETCOUNT) == 3)
            wait_until('and played', lambda: created_paths(kiv) == [windows_path(song)])


if __name__ == '__main__':
    main()
