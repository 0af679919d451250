"""Seeking, end to end: the real kiv.exe with our bass.dll plays one track (WAV, MP3, Ogg Vorbis)
and is asked to seek by the host message a module sends; what the sound server plays (into a
pipe, whose data cannot be taken back) is the track from its start up to the seek, followed at
once by the track's own sample at the target and on from there: nothing between, 0 samples off.
The player's answers to the position requests follow the seek."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import soundcheck  # noqa: E402
from test_sound_server import PrivatePulse  # noqa: E402

IDM_PLAY = 258
WM_COMMAND = 0x0111
HOST_GETPOSITION, HOST_GETLENGTH, HOST_SETPOSITION = 0x8220, 0x8221, 0x8222
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
RATE = soundcheck.RATE
TARGET_MS = 2500
TARGET = TARGET_MS * RATE // 1000
# How far a lossy codec's samples may lie from the source's: far below the signal's own step
# from one sample to the next (some 0.06), so a sample off shows.
TOLERANCE = {'wav': 1.5 / 32768, 'mp3': 0.01, 'ogg': 0.01}


def error(rec, ref, r0, s0, n):
    if r0 < 0 or s0 < 0 or r0 + n > len(rec) or s0 + n > len(ref):
        return 1e9
    return max(abs(rec[r0 + i] - ref[s0 + i]) for i in range(n))


def splice(rec, ref, tol):
    """Where the recording holds ref from its start (r0) and where it goes on with ref[TARGET:]
    (cut): the first recorded sample that comes from the target. None when it does not."""
    first = next((i for i, v in enumerate(rec) if abs(v) > 0.02), None)
    if first is None:
        return None, None
    r0 = min(range(first - 300, first + 1), key=lambda r: error(rec, ref, r, 0, 400))
    if error(rec, ref, r0, 0, 400) > tol:
        return r0, None
    k = 0
    while r0 + k < len(rec) and k < len(ref) and abs(rec[r0 + k] - ref[k]) <= tol:
        k += 1
    j = r0 + k  # the first sample that is not the start's continuation
    # The target's sound starts at most a few hundred samples before j (where the two agreed
    # by chance); the piece from j says how far into it j lies.
    into = min(range(0, 300), key=lambda d: error(rec, ref, j, TARGET + d, 2000))
    cut = j - into
    if error(rec, ref, cut, TARGET, into + 2000) > tol:
        return r0, None
    return r0, cut


class SeekSoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-seek-')
        whole = os.path.join(cls.media, 'whole.wav')
        cls.ref = soundcheck.two_tone(whole, 4.0)
        cls.tracks = {'wav': whole}
        mp3 = os.path.join(cls.media, 'whole.mp3')
        subprocess.run(['lame', '--quiet', '-b', '320', whole, mp3], check=True)
        cls.tracks['mp3'] = mp3
        ogg = os.path.join(cls.media, 'whole.ogg')
        subprocess.run(['oggenc', '--quiet', '-q', '10', '-o', ogg, whole], check=True)
        cls.tracks['ogg'] = ogg

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def setUp(self):
        self.fifo = os.path.join(self.media, 'played.fifo')
        self.pulse = PrivatePulse(sinks=(('kiv_pipe', None),), module='module-pipe-sink',
                                  sink_args='file=%s format=s16le rate=%d channels=2 '
                                            'use_system_clock_for_timing=yes' % (self.fifo, RATE))
        self.pulse.use()
        self.pulse.start()

    def tearDown(self):
        self.pulse.close()

    def answer(self, kiv, message, w=0):
        _, out = kiv.probe('send', message, w)
        found = re.findall(r'-?\d+', out)
        return int(found[-1]) if found else None

    def test_a_seek_by_host_message_is_heard_from_the_target_sample_in_every_kind(self):
        for kind in ('wav', 'mp3', 'ogg'):
            with self.subTest(kind=kind):
                ini = '[Kiv]\r\nPosition=0\r\n[Config]\r\nPlayMode=0\r\nInitType=0\r\n'
                files = {'profile.ini': ini.encode('ascii'),
                         'kiv.m3u': kivtest.playlist_bytes([self.tracks[kind]])}
                with kivtest.Kiv('seek-' + kind, files=files) as kiv:
                    shutil.copy(BASS_DLL, kiv.folder)
                    kiv.start()
                    rec = soundcheck.FifoRecorder(self.fifo)
                    rec.start()
                    time.sleep(0.3)
                    kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 700, HOST_SETPOSITION, TARGET_MS)
                    time.sleep(0.3)
                    position = self.answer(kiv, HOST_GETPOSITION)
                    length = self.answer(kiv, HOST_GETLENGTH)
                    time.sleep(1.0)
                    left = rec.stop()
                print('%s: position %s ms and length %s ms after the seek' % (kind, position, length))
                self.assertGreaterEqual(position, TARGET_MS)
                self.assertLess(position, 4000)
                self.assertAlmostEqual(4000, length, delta=1 if kind != 'mp3' else 30)
                r0, cut = splice(left, self.ref, TOLERANCE[kind])
                self.assertIsNotNone(r0, 'no sound recorded')
                self.assertIsNotNone(cut, 'the sound after the seek is not the track from the target')
                print('%s: %d samples heard from the start, then the target' % (kind, cut - r0))
                self.assertGreater(cut - r0, RATE // 4)


if __name__ == '__main__':
    kivtest.require_environment()
    unittest.main()
