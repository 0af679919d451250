"""Seeking, end to end: the real kiv.exe with our bass.dll plays one track (WAV, MP3, Ogg Vorbis)
and is asked to seek by the host message a module sends; what the sound server plays (into a
pipe, whose data cannot be taken back) is the track from its start up to the seek, followed at
once by the track's own sample at the target and on from there: nothing between, 0 samples off.
With Resume on, the place is written at close and the first Play after a start goes on from it.
The output may run dry for a moment while the decoder seeks (a stretch of silence, which the
test reports). The player's answers to the position requests follow the seek."""
import json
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
PLAYRATE_EXE = os.path.join(kivtest.BUILD_DIR, 'tests', 'bass', 'playrate.exe')
RATE = soundcheck.RATE
TARGET_MS = 2537  # where the signal is not near 0, so the first sample tells
TARGET = TARGET_MS * RATE // 1000
# How far a lossy codec's samples may lie from the source's, as the root of the mean square over
# a stretch, and for any one sample; far below the signal's own step from one sample to the next
# (some 0.06), so a sample off shows.
TOLERANCE = {'wav': 1.5 / 32768, 'mp3': 0.004, 'ogg': 0.004}
SAMPLE_TOLERANCE = {'wav': 1.5 / 32768, 'mp3': 0.02, 'ogg': 0.02}
# How far a ramp in the recording may lie from a raised cosine over the source's samples: the
# sink's rounding and the source's; a ramp a sample off lies far above.
RAMP_TOLERANCE = 2.5 / 32768
# The track cut in two there (for a seek of the second part while it is queued behind the first's
# last buffers), and where the second part is sought to.
CUT = 52111
PART_TARGET_MS = 1537


def error(rec, ref, r0, s0, n):
    if r0 < 0 or s0 < 0 or r0 + n > len(rec) or s0 + n > len(ref):
        return 1e9
    return (sum((rec[r0 + i] - ref[s0 + i]) ** 2 for i in range(n)) / n) ** 0.5


def splice(rec, ref, kind, target=None, decoded=None):
    """Where the recording holds ref from its start (r0); where the sound stops going on with it
    (end: where it falls to silence over a few milliseconds, the fall's start); where, after that
    fall and nothing but silence, it rises again over as many with ref[TARGET:] (cut, the rise's
    start), with the error after the rise there and one sample either side, which tell that the
    sound goes on exactly from the target; and the figures of the two ramps
    (soundcheck.ramp_cut). cut is None when the recording after the seek is not the track from
    near the target. Inside the ramps only the positions are compared, not the levels."""
    tol, one = TOLERANCE[kind], SAMPLE_TOLERANCE[kind]
    target = TARGET if target is None else target
    first = next((i for i, v in enumerate(rec) if abs(v) > 0.02), None)
    if first is None:
        return None, None, None, None, None
    r0 = min(range(first - 300, first + 1), key=lambda r: error(rec, ref, r, 0, 400))
    if error(rec, ref, r0, 0, 400) > tol:
        return r0, None, None, None, None
    k = 0
    while error(rec, ref, r0 + k, k, 32) <= 0.05:  # far above the codecs' error, far below a jump's
        k += 32
    # The fall comes within the last stretch that still matched.
    ramps = soundcheck.ramp_cut(rec, ref if decoded is None else decoded, r0,
                                max(r0, r0 + k - 64 - soundcheck.FADE), rise_guess=target, rise_span=300, tol=one)
    if ramps is None:
        return r0, None, None, None, None
    end, cut = ramps['fall'], ramps['rise']
    past = soundcheck.FADE + 16
    errors = [error(rec, ref, cut + past, target + lag + past, 2000) for lag in (-1, 0, 1)]
    if errors[1] > 10 * tol:
        return r0, end, None, None, ramps
    return r0, end, cut, errors, ramps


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
        cls.parts = []
        for i, (at, length) in enumerate(((0, CUT), (CUT, 4 * RATE - CUT))):
            part = os.path.join(cls.media, 'part%d.wav' % i)
            subprocess.run(['sox', whole, part, 'trim', '%ds' % at, '%ds' % length], check=True)
            cls.parts.append(part)
        # What the ramps are fitted to: the sound a full decode gives, so a lossy codec's noise
        # does not blur where a ramp starts. Vorbis decodes the same everywhere to float
        # rounding; the 320 kbit/s MP3 lies within 0.0001 of the source already.
        decoded = os.path.join(cls.media, 'whole-ogg.wav')
        subprocess.run(['sox', ogg, '-b', '16', decoded], check=True)
        cls.decoded = {'wav': cls.ref, 'mp3': cls.ref, 'ogg': soundcheck.load_wav(decoded)[0]}

    def answer(self, kiv, message, w=0):
        _, out = kiv.probe('send', message, w)
        found = re.findall(r'-?\d+', out)
        return int(found[-1]) if found else None

    def test_a_seek_by_host_message_is_heard_from_the_target_sample_in_every_kind(self):
        # Each kind 0.7 s into the track; and a WAV cut in two, played in play mode 1, whose second
        # part is sought 90 ms before the end of the first, while it is queued behind the first's
        # last buffers: those fade out from the first sample not heard (the ramp fitted to the
        # recording), and the second part follows from its target.
        length_ms = (4 * RATE - CUT) * 1000 // RATE
        cases = [(kind, kind, [self.tracks[kind]], 0, 700, TARGET_MS, 4000, 0) for kind in ('wav', 'mp3', 'ogg')]
        cases.append(('last-200-ms', 'wav', self.parts, 1, CUT * 1000 // RATE - 90, PART_TARGET_MS, length_ms, CUT))
        for name, kind, tracks, mode, after_ms, target_ms, length_ms, start in cases:
            with self.subTest(name):
                with kivtest.Kiv('seek-' + name, files=kivtest.profile_files(tracks, play_mode=mode)) as kiv:
                    shutil.copy(BASS_DLL, kiv.folder)
                    kiv.start()
                    rec = soundcheck.FifoRecorder(self.fifo)
                    rec.start()
                    time.sleep(0.3)
                    kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, after_ms, HOST_SETPOSITION, target_ms)
                    time.sleep(0.3)
                    position = self.answer(kiv, HOST_GETPOSITION)
                    length = self.answer(kiv, HOST_GETLENGTH)
                    time.sleep(1.0)
                    left = rec.stop()
                print('%s: position %s ms and length %s ms after the seek' % (name, position, length))
                self.assertGreaterEqual(position, target_ms)
                self.assertLess(position, length_ms)
                self.assertAlmostEqual(length_ms, length, delta=1 if kind != 'mp3' else 30)
                target = start + target_ms * RATE // 1000
                r0, end, cut, errors, ramps = splice(left, self.ref, kind, target=target, decoded=self.decoded[kind])
                self.assertIsNotNone(r0, 'no sound recorded')
                self.assertIsNotNone(cut, 'the sound after the seek is not the track from the target')
                print('%s: %d samples heard from the start, a fall of %d, %d of silence, then from the target '
                      'with an error of %.5f (%.5f and %.5f one sample earlier and later); the fall %.6f off '
                      'the ramp' % (name, end - r0, soundcheck.FADE, cut - end - soundcheck.FADE, errors[1],
                                    errors[0], errors[2], ramps['fall_error']))
                self.assertGreater(end - r0, RATE // 4)
                self.assertLessEqual(errors[1], TOLERANCE[kind])
                # 0 samples off: one sample either way is far worse than the codec's own error.
                self.assertGreater(min(errors[0], errors[2]), 3 * errors[1])
                if start:
                    self.assertLess(ramps['fall_error'], RAMP_TOLERANCE)

    def test_pause_play_and_a_seek_ramp_the_level_instead_of_clicking(self):
        # Pause fades the sound out over 5 ms from the first sample not heard, Play fades it in
        # from the sample after the fade's last, and a seek fades the sound out and the target's
        # in: where the ramps lie is fitted to the recording (a raised cosine over the source's
        # samples, to the sink's rounding), so positions are compared exactly and levels only as
        # the ramps say. No step between two samples is steeper than the source's own.
        # On a loaded machine of two cores the sound now and then stops without its fall, and
        # 220 samples of silence come before a misshapen one: the sound server's stream ran dry
        # there (Wine's driver keeps 25 ms in it) and started again. Such a recording is printed
        # and made again, twice at most: a fault of the ramps comes in every recording.
        for _ in range(3):
            left = self.paused_and_sought()
            paused = soundcheck.pause_splice(left, self.ref)
            print('pause and play: %s' % paused)
            sought = None
            if paused:
                sought = soundcheck.ramp_cut(left, self.ref, paused['rise'] - paused['resumed'],
                                             paused['rise'] + 2 * soundcheck.FADE, rise_guess=TARGET, rise_span=300)
                print('seek: %s' % sought)
            if not any(cut and cut['gap'] >= soundcheck.FADE - 20 for cut in (paused, sought)):
                break
            print('the sound stopped without its fall; recording again')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        with open(os.path.join(kivtest.ARTIFACTS, 'ramps.json'), 'w') as f:
            json.dump(left, f)
        tolerance = RAMP_TOLERANCE
        self.assertIsNotNone(paused, 'no pause with a fall and a rise found')
        self.assertEqual(0, paused['skipped'])
        self.assertLess(paused['fall_error'], tolerance)
        self.assertLess(paused['rise_error'], tolerance)
        self.assertIsNotNone(sought, 'no seek with a fall and a rise found')
        self.assertEqual(TARGET, sought['resumed'])
        self.assertLess(sought['fall_error'], tolerance)
        self.assertLess(sought['rise_error'], tolerance)
        steepest = max(abs(b - a) for a, b in zip(self.ref, self.ref[1:]))
        for name, cut in (('pause', paused), ('seek', sought)):
            def step(a, b):
                return max(abs(y - x) for x, y in zip(left[a:b], left[a + 1:b + 1]))
            ramps = max(step(cut['fall'], cut['fall'] + soundcheck.FADE), step(cut['rise'] - 1, cut['rise'] + soundcheck.FADE))
            # Printed only: under Wine the audio clock, from which the fall's first sample is
            # taken, reads what the sound server has been handed, while its sink has rendered up
            # to a period beyond that, so the fall may begin with samples heard already.
            junction = step(min(cut['end'], cut['fall']) - 2, max(cut['end'], cut['fall']) + 1)
            print('%s: steepest step in the ramps %.4f, where the fall begins %.4f (the source: %.4f); %d samples '
                  'of silence before the fall, its first sample %d after the one after the last heard, %d samples '
                  'of silence after it' % (name, ramps, junction, steepest, cut['gap'], cut['jump'], cut['silence']))
            self.assertLessEqual(ramps, steepest + tolerance)

    def paused_and_sought(self):
        """The WAV played, paused 700 ms in for 0.6 s, played on and sought to TARGET_MS 600 ms
        later; the recording."""
        with kivtest.Kiv('ramps', files=kivtest.profile_files([self.tracks['wav']])) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec = soundcheck.FifoRecorder(self.fifo)
            rec.start()
            time.sleep(0.3)
            kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 700, WM_COMMAND, IDM_PAUSE)
            time.sleep(0.6)
            kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 600, HOST_SETPOSITION, TARGET_MS)
            time.sleep(1.6)
            return rec.stop()

    def test_play_after_a_seek_of_a_stopped_stream_rises_from_the_target(self):
        # A stream that played to its end, sought and played on (BASS_ChannelPlay(h, FALSE)), as a
        # program of its own may (playrate; the player starts an ended track anew): its sound
        # starts at the target mid-waveform, so it rises over 5 ms there as after a seek while
        # playing. A paused one sought and played by the player rises the same, once.
        target = 600 * RATE // 1000
        for name in ('ended', 'paused'):
            with self.subTest(name):
                # A busy machine may drop a beat of the sound (above): made again twice at most.
                for _ in range(3):
                    rose = soundcheck.rise_after_silence(self.sought_while_stopped(name, 600), self.ref, target)
                    if rose and rose['resumed'] == target and rose['rise_error'] < RAMP_TOLERANCE:
                        break
                    print('%s, recorded again after: %s' % (name, rose))
                print('%s: %s' % (name, rose))
                self.assertIsNotNone(rose, 'no sound after a silence found')
                self.assertEqual(target, rose['resumed'])
                self.assertLess(rose['rise_error'], RAMP_TOLERANCE)

    def sought_while_stopped(self, name, target_ms):
        """The first part played and, once ended (by playrate) or paused (by the player), sought to
        target_ms and played on; the recording."""
        rec = soundcheck.FifoRecorder(self.fifo)
        if name == 'ended':
            rec.start()
            time.sleep(0.3)
            out = subprocess.run(['wine', PLAYRATE_EXE, kivtest.windows_path(BASS_DLL), str(RATE),
                                  kivtest.windows_path(self.parts[0]), str(4 * (target_ms * RATE // 1000))],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
            time.sleep(0.3)
            print('playrate: %s' % out.stdout.decode('utf-8', 'replace').strip())
            return rec.stop()
        with kivtest.Kiv('rise-paused', files=kivtest.profile_files([self.parts[0]])) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec.start()
            time.sleep(0.3)
            kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 300, WM_COMMAND, IDM_PAUSE)
            time.sleep(0.5)
            kiv.probe('posttwo', HOST_SETPOSITION, target_ms, 100, WM_COMMAND, IDM_PLAY)
            time.sleep(0.4)
            return rec.stop()

    def test_a_click_at_the_start_of_the_windows_bar_is_heard_from_the_first_sample(self):
        for kind in ('wav', 'mp3', 'ogg'):
            with self.subTest(kind=kind):
                r0, end, cut, errors, _ = self.clicked_at_the_start(kind)
                if cut is None or errors[1] > TOLERANCE[kind]:
                    # A busy machine may drop a beat of the recording: made again once.
                    r0, end, cut, errors, _ = self.clicked_at_the_start(kind)
                self.assertIsNotNone(r0, 'no sound recorded')
                self.assertIsNotNone(end)
                self.assertIsNotNone(cut, 'the sound after the click is not the track from its start')
                print('%s: %d samples heard from the start, a fall of %d, %d of silence, then the start again with '
                      'an error of %.5f (%.5f one sample later)' % (kind, end - r0, soundcheck.FADE,
                                                                    cut - end - soundcheck.FADE, errors[1], errors[2]))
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
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        with open(os.path.join(kivtest.ARTIFACTS, 'seekbar-%s.json' % kind), 'w') as f:
            json.dump(left, f)
        return splice(left, self.ref, kind, target=0, decoded=self.decoded[kind])

    def test_with_resume_the_place_is_written_at_close_and_the_first_play_starts_there(self):
        track = kivtest.playlist_bytes([self.tracks['wav']])
        for resume in (0, 1):
            with self.subTest(resume=resume):
                files = kivtest.profile_files([self.tracks['wav']], Resume=resume)
                with kivtest.Kiv('resume-%d' % resume, files=files) as kiv:
                    shutil.copy(BASS_DLL, kiv.folder)
                    kiv.start()
                    # Paused right after the seek: the place saved is well before the track's
                    # end, so the first Play after the start below has sound left to play.
                    kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 500, HOST_SETPOSITION, TARGET_MS)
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
                    # Each Play is paused 300 ms later by the same probe, so the place stays put
                    # however late the answers come on a busy machine (the track would else play
                    # out to its end, where the place is 0 again, between two looks).
                    kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 300, WM_COMMAND, IDM_PAUSE)
                    first = kivtest.wait_until('the first Play', lambda: self.answer(kiv, HOST_GETPOSITION) or None)
                    kiv.probe('post', WM_COMMAND, IDM_STOP)
                    kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, 300, WM_COMMAND, IDM_PAUSE)
                    again = kivtest.wait_until('Play after Stop', lambda: self.answer(kiv, HOST_GETPOSITION) or None)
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
