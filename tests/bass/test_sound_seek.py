"""Seeking, end to end: the real kiv.exe with our bass.dll plays one track (WAV, MP3, Ogg Vorbis)
and is asked to seek by the host message a module sends; what the sound server plays (into a
pipe, whose data cannot be taken back) is the track from its start up to the seek, followed at
once by the track's own sample at the target and on from there: nothing between, 0 samples off.
With Resume on, the place is written at close and the first Play after a start goes on from it.
The output may run dry for a moment while the decoder seeks (a stretch of silence, which the
test reports). The player's answers to the position requests follow the seek."""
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
from test_sound_server import PipeSinkTest  # noqa: E402

IDM_SHOWWINDOW, IDM_PLAY, IDM_PAUSE, IDM_STOP = 256, 258, 259, 260
WM_COMMAND = 0x0111
HOST_GETPOSITION, HOST_GETLENGTH, HOST_SETPOSITION = 0x8220, 0x8221, 0x8222
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
KIV_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'kiv.dll')
RATE = soundcheck.RATE
TARGET_MS = 2537  # where the signal is not near 0, so the first sample tells
TARGET = TARGET_MS * RATE // 1000
# How far a lossy codec's samples may lie from the source's, as the root of the mean square over
# a stretch, and for any one sample; far below the signal's own step from one sample to the next
# (some 0.06), so a sample off shows.
TOLERANCE = {'wav': 1.5 / 32768, 'mp3': 0.004, 'ogg': 0.004}
SAMPLE_TOLERANCE = {'wav': 1.5 / 32768, 'mp3': 0.02, 'ogg': 0.02}


def error(rec, ref, r0, s0, n):
    if r0 < 0 or s0 < 0 or r0 + n > len(rec) or s0 + n > len(ref):
        return 1e9
    return (sum((rec[r0 + i] - ref[s0 + i]) ** 2 for i in range(n)) / n) ** 0.5


def splice(rec, ref, kind, target=None):
    """Where the recording holds ref from its start (r0); where it stops going on with it (end);
    where, after nothing but silence, it holds ref[TARGET:] (cut), with the error there and one
    sample either side, which tell that the sound goes on exactly from the target. cut is None
    when the recording after the seek is not the track from near the target."""
    tol, one = TOLERANCE[kind], SAMPLE_TOLERANCE[kind]
    target = TARGET if target is None else target
    first = next((i for i, v in enumerate(rec) if abs(v) > 0.02), None)
    if first is None:
        return None, None, None, None
    r0 = min(range(first - 300, first + 1), key=lambda r: error(rec, ref, r, 0, 400))
    if error(rec, ref, r0, 0, 400) > tol:
        return r0, None, None, None
    k = 0
    while error(rec, ref, r0 + k, k, 32) <= 0.05:  # far above the codecs' error, far below a jump's
        k += 32
    end = r0 + k - 32
    while end < len(rec) and abs(rec[end] - ref[end - r0]) <= one:
        end += 1
    start = end
    while start < len(rec) and rec[start] == 0.0:  # the output ran dry while the decoder sought
        start += 1
    # The start's continuation and the target's sound may agree for a sample or two by chance:
    # the target's sound may begin up to a few samples before where the start's stopped.
    into = min(range(0, 16), key=lambda d: error(rec, ref, start, target + d, 2000))
    cut = start - into
    if into and (start > end or any(abs(rec[cut + i] - ref[target + i]) > one for i in range(into))):
        return r0, end, None, None  # the target's first samples are missing
    errors = [error(rec, ref, cut, target + lag, 2000) for lag in (-1, 0, 1)]
    return r0, end, cut, errors


class SeekSoundTest(PipeSinkTest):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-seek-')
        # Cut from a longer stretch, so the track starts on no zero of its waveform either.
        longer = os.path.join(cls.media, 'longer.wav')
        soundcheck.two_tone(longer, 5.0)
        whole = os.path.join(cls.media, 'whole.wav')
        subprocess.run(['sox', longer, whole, 'trim', '1234s', '%ds' % (4 * RATE)], check=True)
        cls.ref = soundcheck.load_wav(whole)[0]
        cls.tracks = {'wav': whole}
        mp3 = os.path.join(cls.media, 'whole.mp3')
        subprocess.run(['lame', '--quiet', '-b', '320', whole, mp3], check=True)
        cls.tracks['mp3'] = mp3
        ogg = os.path.join(cls.media, 'whole.ogg')
        subprocess.run(['oggenc', '--quiet', '-q', '10', '-o', ogg, whole], check=True)
        cls.tracks['ogg'] = ogg

    def answer(self, kiv, message, w=0):
        _, out = kiv.probe('send', message, w)
        found = re.findall(r'-?\d+', out)
        return int(found[-1]) if found else None

    def test_a_seek_by_host_message_is_heard_from_the_target_sample_in_every_kind(self):
        for kind in ('wav', 'mp3', 'ogg'):
            with self.subTest(kind=kind):
                with kivtest.Kiv('seek-' + kind, files=kivtest.profile_files([self.tracks[kind]])) as kiv:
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
                r0, end, cut, errors = splice(left, self.ref, kind)
                self.assertIsNotNone(r0, 'no sound recorded')
                self.assertIsNotNone(cut, 'the sound after the seek is not the track from the target')
                print('%s: %d samples heard from the start, %d of silence, then from the target with an '
                      'error of %.5f (%.5f and %.5f one sample earlier and later)' % (
                          kind, end - r0, cut - end, errors[1], errors[0], errors[2]))
                self.assertGreater(end - r0, RATE // 4)
                self.assertLessEqual(errors[1], TOLERANCE[kind])
                # 0 samples off: one sample either way is far worse than the codec's own error.
                self.assertGreater(min(errors[0], errors[2]), 3 * errors[1])

    def test_a_click_at_the_start_of_the_windows_bar_is_heard_from_the_first_sample(self):
        for kind in ('wav', 'mp3', 'ogg'):
            with self.subTest(kind=kind):
                r0, end, cut, errors = self.clicked_at_the_start(kind)
                if cut is None or errors[1] > TOLERANCE[kind]:
                    # A busy machine may drop a beat of the recording: made again once.
                    r0, end, cut, errors = self.clicked_at_the_start(kind)
                self.assertIsNotNone(r0, 'no sound recorded')
                self.assertIsNotNone(end)
                self.assertIsNotNone(cut, 'the sound after the click is not the track from its start')
                print('%s: %d samples heard from the start, %d of silence, then the start again with an '
                      'error of %.5f (%.5f one sample later)' % (kind, end - r0, cut - end, errors[1], errors[2]))
                self.assertGreater(end - r0, RATE // 2)
                self.assertLessEqual(errors[1], TOLERANCE[kind])
                self.assertGreater(errors[2], 3 * errors[1])

    def clicked_at_the_start(self, kind):
        """Plays the track, clicks the first pixel of the bar 1.5 s later; the splice found."""
        with kivtest.Kiv('seekbar-' + kind, files=kivtest.profile_files([self.tracks[kind]])) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            shutil.copy(KIV_DLL, kiv.folder)
            kiv.start()
            kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
            bar = kivtest.wait_until('the position bar', lambda: self.bar_rect(kiv))
            rec = soundcheck.FifoRecorder(self.fifo)
            rec.start()
            time.sleep(0.3)
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(1.5)
            # The groove's first pixel: the place 0 ms.
            kivtest.move_mouse(bar[0] + 1, (bar[1] + bar[3]) // 2)
            kivtest.xdotool('click', 1)
            time.sleep(1.0)
            left = rec.stop()
            kivtest.park_mouse()
        return splice(left, self.ref, kind, target=0)

    def test_with_resume_the_place_is_written_at_close_and_the_first_play_starts_there(self):
        track = kivtest.playlist_bytes([self.tracks['wav']])
        for resume in (0, 1):
            with self.subTest(resume=resume):
                files = kivtest.profile_files([self.tracks['wav']], Resume=resume)
                with kivtest.Kiv('resume-%d' % resume, files=files) as kiv:
                    shutil.copy(BASS_DLL, kiv.folder)
                    kiv.start()
                    kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 500, HOST_SETPOSITION, TARGET_MS)
                    time.sleep(0.5)
                    kiv.probe('post', WM_COMMAND, IDM_PAUSE)
                    time.sleep(0.3)
                    paused = self.answer(kiv, HOST_GETPOSITION)
                    kiv.stop()
                    saved = kivtest.read_ini(kiv)
                print('Resume=%d: paused at %s ms, saved %r' % (resume, paused, saved))
                found = re.search(r'Time=(\d+)', saved)
                if not resume:
                    self.assertIsNone(found)
                    continue
                self.assertIsNotNone(found)
                self.assertEqual(paused, int(found.group(1)))
                self.assertGreaterEqual(paused, TARGET_MS)
                # Started again with that file: the first Play goes on from there.
                with kivtest.Kiv('resumed', files={'profile.ini': saved.encode('latin-1'),
                                                   'kiv.m3u': track}) as kiv:
                    shutil.copy(BASS_DLL, kiv.folder)
                    kiv.start()
                    self.assertEqual(0, self.answer(kiv, HOST_GETPOSITION))
                    kiv.probe('post', WM_COMMAND, IDM_PLAY)
                    first = kivtest.wait_until('the first Play', lambda: self.answer(kiv, HOST_GETPOSITION) or None)
                    kiv.probe('post', WM_COMMAND, IDM_STOP)
                    kiv.probe('post', WM_COMMAND, IDM_PLAY)
                    again = kivtest.wait_until('Play after Stop', lambda: (
                        lambda p: p if p and p < first else None)(self.answer(kiv, HOST_GETPOSITION)))
                print('resumed at %s ms; after Stop and Play at %s ms' % (first, again))
                self.assertGreaterEqual(first, paused)
                self.assertLess(first, paused + 1000)
                self.assertLess(again, first)

    def bar_rect(self, kiv):
        rc, out = kivtest.probe('--class', 'KivPlaylistWindow', 'childrect', 'KivPositionBar')
        m = re.search(r'child \S+ (-?\d+) (-?\d+) (-?\d+) (-?\d+)', out)
        return tuple(int(v) for v in m.groups()) if rc == 0 and m else None


if __name__ == '__main__':
    kivtest.require_environment()
    unittest.main()
