#!/usr/bin/env python3
"""WM_ENDSESSION writes the position but closes nothing: kiv.exe keeps running
with its icon until a later WM_CLOSE."""
import os
import unittest

from kivtest import Kiv, main, playlist_bytes, read_ini, write_wav


class EndSession(unittest.TestCase):
    def test_end_session_saves_and_keeps_running(self):
        with Kiv('end-session') as kiv:
            music = os.path.join(kiv.folder, 'music')
            os.makedirs(music)
            tracks = [os.path.join(music, name) for name in ('one.wav', 'two.wav', 'three.wav')]
            for path in tracks:
                write_wav(path)
            with open(os.path.join(kiv.profile, 'kiv.m3u'), 'wb') as f:
                f.write(playlist_bytes(tracks))
            kiv.start()
            self.assertFalse(os.path.exists(os.path.join(kiv.profile, 'profile.ini')))

            rc, out = kiv.probe('endsession')
            self.assertEqual(rc, 0, out)
            # A loaded playlist makes its first track current.
            self.assertIn('Position=0', read_ini(kiv))
            rc, info = kiv.probe('info')
            self.assertIn('answers 1', info)
            self.assertTrue(kiv.running())
            self.assertTrue(kiv.has_icon())

            self.assertEqual(kiv.probe('close')[0], 0)
            self.assertEqual(kiv.wait_exit(), 0)


if __name__ == '__main__':
    main()
