"""Gapless playback, end to end: the real kiv.exe with our bass.dll plays, in play mode 1, a sine
cut at odd samples into parts of every kind (WAV, MP3, Ogg Vorbis, three of a kind in a row and
every pair of kinds, and Ogg parts whose granule positions trim a stretch at their start); what
a pipe sink plays is compared with the uncut sine sample by sample. Next, Stop and
Pause in the last 200 ms of a track, when the next one is already queued behind it, still act at
once; Play after Pause goes on from the sample after the last one heard."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import soundcheck  # noqa: E402
from test_sound_server import PipeSinkTest  # noqa: E402

IDM_PLAY, IDM_PAUSE, IDM_STOP, IDM_NEXT = 258, 259, 260, 261
WM_COMMAND = 0x0111
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
TAILRESUME_EXE = os.path.join(kivtest.BUILD_DIR, 'tests', 'bass', 'tailresume.exe')
RATE = soundcheck.RATE

# Every pair of kinds follows once, and each kind three times in a row; lengths are no multiple
# of any codec's frame or of the library's buffers.
KINDS = ['wav', 'wav', 'wav', 'mp3', 'mp3', 'mp3', 'ogg', 'ogg', 'ogg', 'wav', 'ogg', 'mp3', 'wav']
LENGTHS = [15437, 16001, 14999, 15555, 16333, 15013, 14777, 15900, 16111, 15321, 14901, 16203, 15611]


def describe_runs(left, runs):
    """The longest silences besides the pause: (samples after the first sound, length)."""
    first = next(i for i, v in enumerate(left) if v != 0.0)
    return [(at - first, length) for at, length in runs[:4]]


def profile(tracks, mode=1):
    return kivtest.profile_files(tracks, play_mode=mode)


def record(name, tracks, seconds, command=None, after_ms=0, mode=1, fifo=None):
    """Plays tracks from the first in kiv.exe and records for seconds; with a command, that is
    posted after_ms after Play by one probe, so the time between them is exact. Returns the left
    channel and the recording's time of the Play command. With fifo, what a private server's pipe
    sink plays is recorded (its time line is not known: 0 is returned for the command's)."""
    raw = os.path.join(kivtest.ARTIFACTS, 'gapless-%s.raw' % name)
    os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
    with kivtest.Kiv('gapless-' + name, files=profile(tracks, mode)) as kiv:
        shutil.copy(BASS_DLL, kiv.folder)
        kiv.start()
        if fifo:
            rec = soundcheck.FifoRecorder(fifo)
            rec.start()
            time.sleep(0.3)
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(seconds)
            return rec.stop(), 0.0
        rec = soundcheck.Recorder(raw)
        rec.start()
        time.sleep(0.3)
        t0 = rec.now()
        if command:
            kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, after_ms, WM_COMMAND, command)
        else:
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
        time.sleep(max(0.0, t0 + seconds - rec.now()))
        left, _ = rec.stop()
    return left, t0


class JoinTest(PipeSinkTest):
    """Parts of one sine played in a row, compared sample by sample with the uncut sine as a
    private server's pipe sink plays them: a null sink's monitor, read by a loaded machine, may
    lose or repeat samples of its own."""

    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-joins-')

    def joined(self, name, paths, ref, lengths, kinds):
        """Plays the parts and measures each join; (left channel, offset, joins). The sound
        server's dropouts inside a part (runs of silence, which the sine never has) are cut out
        first: they are nothing of a join's, and without them every part must hold its samples
        exactly. A join found off in a recording that had such dropouts is played again once, as
        the machine was loaded; a fault of the join's own comes again."""
        for attempt in (1, 2):
            left, _ = record('%s-%d' % (name, attempt), paths, sum(lengths) / float(RATE) + 1.2, fifo=self.fifo)
            left, dropouts = soundcheck.cut_dropouts(left, ref, lengths)
            offset, found = soundcheck.joins(left, ref, lengths)
            self.assertIsNotNone(offset, 'no sound recorded')
            self.assertEqual(len(lengths) - 1, len(found), 'the recording ends early')
            print('dropouts of the sound server cut out (sample, length): %s' % dropouts)
            for i, j in enumerate(found):
                print('join %s -> %s: %d samples inserted, largest step %.4f (the sine\'s own %.4f), %d samples '
                      'gained inside the part before' % (kinds[i], kinds[i + 1], j['inserted'], j['step'],
                                                          j['own_step'], j['drift']))
            if not dropouts or all(j['inserted'] == 0 and j['drift'] == 0 for j in found):
                break
            print('a join off in a recording with dropouts: recorded again')
        self.assertEqual([0] * len(found), [j['drift'] for j in found], 'samples gained or lost inside the parts')
        return left, offset, found

    def test_parts_of_a_sine_join_sample_for_sample_in_every_kind(self):
        paths, ref = soundcheck.cut_sine(self.media, 440, LENGTHS, KINDS)
        left, offset, found = self.joined('joins', paths, ref, LENGTHS, KINDS)
        for i, j in enumerate(found):
            pair = '%s -> %s' % (KINDS[i], KINDS[i + 1])
            self.assertEqual(0, j['inserted'], pair)
            # Between WAV parts the samples are the sine's own. A lossy part cannot give back the
            # cut's edge exactly (its file starts from nothing), which adds its error to the step
            # there; a gap would step by up to the amplitude, 16 times the sine's own step.
            lossy = KINDS[i] != 'wav' or KINDS[i + 1] != 'wav'
            self.assertLessEqual(j['step'], j['own_step'] * (3.0 if lossy else 1.02), pair)
        # The last part is heard whole: the recording holds the whole signal at its place.
        end = offset + len(ref)
        self.assertLess(max(abs(v) for v in left[end - 200:end]), 0.6)
        self.assertGreater(max(abs(v) for v in left[end - 200:end]), 0.3)

    def test_ogg_parts_whose_granule_positions_trim_their_start_join_as_exactly(self):
        # Each Ogg part holds TRIM samples of the part before it first, and its granule positions
        # say so (as a stream cut from a longer one does): only the trim makes the join exact.
        # TRIM is near an odd number of half periods of the sine, so an untrimmed start shows.
        # The Ogg parts are long enough for two pages of audio: a stream of one page only ends
        # on its position, which then says nothing of its start.
        trim = 1050
        kinds = ['wav', 'ogg', 'ogg', 'mp3', 'ogg', 'wav']
        lengths = [15437, 60013, 61001, 15555, 60333, 15013]
        whole = os.path.join(self.media, 'trim-whole.wav')
        subprocess.run(['sox', '-q', '-r', str(RATE), '-n', '-r', str(RATE), '-c', '2', '-b', '16', '-e',
                        'signed-integer', whole, 'synth', '%ds' % sum(lengths), 'sine', '440', 'gain', '-6'],
                       check=True)
        ref = soundcheck.load_wav(whole)[0]
        paths, at = [], 0
        for i, (kind, length) in enumerate(zip(kinds, lengths)):
            lead = trim if kind == 'ogg' and i > 0 else 0
            piece = os.path.join(self.media, 'trim%02d.wav' % i)
            subprocess.run(['sox', whole, piece, 'trim', '%ds' % (at - lead), '%ds' % (length + lead)], check=True)
            path = piece
            if kind == 'mp3':
                path = os.path.join(self.media, 'trim%02d.mp3' % i)
                subprocess.run(soundcheck.ENCODE['mp3'] + [piece, path], check=True)
            elif kind == 'ogg':
                path = os.path.join(self.media, 'trim%02d.ogg' % i)
                plain = path + '.plain.ogg'
                subprocess.run(soundcheck.ENCODE['ogg'] + [plain, piece], check=True)
                subprocess.run([sys.executable, os.path.join(HERE, 'shift-granules.py'), plain, path, str(-lead)],
                               check=True)
            paths.append(path)
            at += length
        _, _, found = self.joined('trim', paths, ref, lengths, kinds)
        for i, j in enumerate(found):
            pair = '%s -> %s' % (kinds[i], kinds[i + 1])
            self.assertEqual(0, j['inserted'], pair)
            self.assertLessEqual(j['step'], j['own_step'] * 3.0, pair)


class GaplessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-gapless-')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def tones(self, left):
        found, _ = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        print(', '.join('%.0f Hz %.3f s at %.3f' % (t['freq'], t['length'], t['start']) for t in found))
        return found

    def commanded_in_the_last_200_ms(self, name, command, seconds=3.0):
        """Three 1.2 s tracks of 440, 660 and 880 Hz; the command comes 1.05 s after Play, when
        the first track's last sample has been queued and the second is queued behind it."""
        tracks = []
        for freq in (440, 660, 880):
            path = os.path.join(self.media, '%s-%d.wav' % (name, freq))
            soundcheck.make_tone(path, freq, 1.2, 'wav')
            tracks.append(path)
        left, t0 = record(name, tracks, seconds, command, 1050)
        found = self.tones(left)
        self.assertGreaterEqual(len(found), 1, found)
        first = found[0]
        self.assertAlmostEqual(440, first['freq'], delta=5)
        # Cut by the command, not played to its end.
        self.assertLess(first['length'], 1.2 - 0.03, found)
        self.assertGreater(first['length'], 0.9, found)
        return found

    def test_next_in_the_last_200_ms_cuts_over_at_once(self):
        found = self.commanded_in_the_last_200_ms('next', IDM_NEXT)
        self.assertGreaterEqual(len(found), 2, found)
        # The second track, queued behind the first's last buffers, is the next one heard.
        self.assertAlmostEqual(660, found[1]['freq'], delta=10)
        # Straight on, without the old track's tail or a pause.
        self.assertLess(found[1]['start'] - found[0]['end'], 0.1, found)

    def test_stop_in_the_last_200_ms_silences_at_once(self):
        found = self.commanded_in_the_last_200_ms('stop', IDM_STOP)
        self.assertEqual(1, len(found), found)

    def test_stop_after_the_end_of_the_last_track_is_handled_silences_at_once(self):
        # Play mode 0: the end is handled about 200 ms before the last sample is heard, and then
        # nothing follows; a Stop soon after is the listener's, and the rest is not heard.
        path = os.path.join(self.media, 'last-440.wav')
        soundcheck.make_tone(path, 440, 1.2, 'wav')
        for after_ms in (1000, 1040, 1080):
            with self.subTest(after_ms=after_ms):
                left, _ = record('stop-mode0-%d' % after_ms, [path], 2.5, IDM_STOP, after_ms, mode=0)
                found = self.tones(left)
                self.assertEqual(1, len(found), found)
                self.assertLess(found[0]['length'], 1.2 - 0.03, found)

    def test_pause_in_the_last_200_ms_silences_at_once(self):
        found = self.commanded_in_the_last_200_ms('pause', IDM_PAUSE)
        self.assertEqual(1, len(found), found)


# How far a ramp in the recording may lie from a raised cosine over the source's samples: the
# 16-bit sink's rounding and the source's, a little over one step; a ramp one sample off lies
# some hundred steps away.
RAMP_TOLERANCE = 2.5 / 32768


class PauseResumeTest(PipeSinkTest):
    """Pause, then Play: the sound goes on with the sample after the last one heard, in the middle
    of a track and in its last 200 ms, when the next track is queued behind its last buffers (the
    join after the pause is still exact). What is heard is what a sound server of our own plays
    into a pipe: a null sink's monitor is no witness here, as PulseAudio takes back from it, when
    a stream pauses, more or less than the sink had mixed ahead (its source says so: the monitor's
    delay queue follows the sink's latency, not what can still change)."""

    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-pause-')
        # Two tones, whose waveform does not repeat within the search range, cut into two WAVs.
        whole = os.path.join(cls.media, 'whole.wav')
        cls.ref = soundcheck.two_tone(whole, 2.0)
        cls.cut = 52111
        cls.tracks = []
        for i, (at, length) in enumerate(((0, cls.cut), (cls.cut, 2 * RATE - cls.cut))):
            path = os.path.join(cls.media, 'part%d.wav' % i)
            subprocess.run(['sox', whole, path, 'trim', '%ds' % at, '%ds' % length], check=True)
            cls.tracks.append(path)

    def paused_once(self, name, pause_ms):
        """Plays the two parts, pauses pause_ms after Play for 0.6 s, plays on; the recording."""
        with kivtest.Kiv('pause-' + name, files=profile(self.tracks)) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec = soundcheck.FifoRecorder(self.fifo)
            rec.start()
            time.sleep(0.3)
            kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, pause_ms, WM_COMMAND, IDM_PAUSE)
            time.sleep(0.6)
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(2.0 - pause_ms / 1000.0 + 0.5)
            return rec.stop()

    def sink_inputs(self):
        """The streams the private sound server plays now (one per open audio client)."""
        out = subprocess.run(['pactl', 'list', 'short', 'sink-inputs'], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=20).stdout.decode()
        return [line for line in out.splitlines() if line.strip()]

    def paused_and_let_go(self, name, pause_ms):
        """Plays the two parts, pauses pause_ms after Play for 3.5 s, plays on: the streams the
        sound server had while the track played and at the end of the pause, and the recording."""
        with kivtest.Kiv('pause-long-' + name, files=profile(self.tracks)) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec = soundcheck.FifoRecorder(self.fifo)
            rec.start()
            time.sleep(0.3)
            # The streams looked at while the track plays, before the pause comes.
            playing = []
            look = threading.Timer(pause_ms / 2000.0, lambda: playing.extend(self.sink_inputs()))
            look.start()
            kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, pause_ms, WM_COMMAND, IDM_PAUSE)
            look.join()
            time.sleep(3.5)
            let_go = self.sink_inputs()
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(2.5)
            return playing, let_go, rec.stop()

    def test_a_pause_lets_the_output_go_within_seconds_and_play_goes_on_from_the_next_sample(self):
        # A pause fades out and the queue ends with the fade: the output is let go of as when
        # idle (the sound server has no stream of ours left a few seconds on), and Play opens it
        # again and goes on with the sample after the fade's last, which the library mixed itself.
        # So also in the first track's last 200 ms, with the second queued behind it: there the
        # first track's last buffers fade, and what is left of them plays before the second.
        for name, pause_ms in (('middle', 400), ('last-200-ms', self.cut * 1000 // RATE - 90)):
            with self.subTest(name):
                # A dropout of an overloaded machine's sound (a run of silence besides the pause)
                # is not what this is about: such a recording is made again, four times at most
                # (the sound server's, where Wine's driver was late: a fault of the pause comes
                # in every recording).
                for attempt in range(5):
                    playing, let_go, left = self.paused_and_let_go(name, pause_ms)
                    runs = soundcheck.dropouts_besides_pause(left)
                    if not runs:
                        break
                    print('%s: the sound dropped out besides the pause %s; recording again' % (
                        name, describe_runs(left, runs)))
                self.assertEqual(1, len(playing), playing)
                self.assertEqual([], let_go)
                cut = soundcheck.pause_splice(left, self.ref)
                print('%s: pause with the output let go: %s' % (name, cut))
                self.assertIsNotNone(cut)
                self.assertEqual(0, cut['skipped'])
                self.assertLess(max(cut['fall_error'], cut['rise_error']), RAMP_TOLERANCE)

    def test_a_host_sees_the_next_track_start_once_the_rest_before_it_has_played(self):
        # What the player counts on, through the library's calls on the audio client (tailresume,
        # a program of ours): the next track, paused while it waits behind the last buffers of
        # the one before, is paused at 0. Played on, it stays at 0 while the rest of those
        # buffers plays (less than their 320 ms), its start sync comes once, when its position
        # leaves 0, and from then on its position follows the time.
        out = subprocess.run(['wine', TAILRESUME_EXE] + [kivtest.windows_path(p) for p in [BASS_DLL] + self.tracks],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        text = out.stdout.decode('utf-8', 'replace')
        print('tailresume: %s' % ', '.join(text.split('\n')).strip(', '))
        seen = {line.split()[0]: line.split()[1:] for line in text.splitlines() if line.strip()}
        self.assertEqual(['3', '0'], seen.get('paused'), text)  # BASS_ACTIVE_PAUSED, nothing heard
        self.assertEqual(['1'], seen.get('starts'), text)
        start = int(seen['start'][0])
        moving, moving_bytes = (int(v) for v in seen['moving'])
        later, later_bytes = (int(v) for v in seen['later'])
        # The rest is at most 320 ms; a busy machine may add some to when the sync is seen.
        self.assertGreater(start, 20, text)
        self.assertLess(start, 600, text)
        # The position counts what was heard buffer by buffer (40 ms), as the mixer sees each
        # one played: it leaves 0 with the first buffer, and is never ahead of the time since
        # the start (but for the sync thread's own delay), nor behind it by more than a buffer
        # and a late wake-up of a busy mixer.
        self.assertGreater(moving, start - 20, text)
        self.assertLess(moving, start + 200, text)
        for ms, at_bytes in ((moving, moving_bytes), (later, later_bytes)):
            heard_ms = at_bytes * 1000.0 / (4 * RATE)
            self.assertLessEqual(heard_ms, ms - start + 50, text)
            self.assertGreater(heard_ms, ms - start - 200, text)
        # Its end sync comes as its last sample is queued, before the end is heard.
        length_ms = (2 * RATE - self.cut) * 1000 // RATE
        self.assertGreater(int(seen['end'][0]), start + length_ms - 400, text)
        self.assertLess(int(seen['end'][0]), start + length_ms + 300, text)

    def test_play_after_pause_goes_on_from_the_next_sample(self):
        # ms after Play: the middle of the first track, and 90 ms before its end, when its end
        # has been reported and the second track is queued behind it. The pause fades out and
        # Play fades in: the sample after the fade-out's last comes first, and inside the ramps
        # only the level differs from the source. In the last 200 ms the first track's last
        # buffers fade and rise so, and the second track follows their last sample exactly.
        for name, pause_ms in (('middle', 600), ('last-200-ms', self.cut * 1000 // RATE - 90)):
            with self.subTest(name):
                # A dropout of an overloaded machine's sound (a run of silence besides the pause)
                # is not what this is about: such a recording is made again, four times at most
                # (the sound server's, where Wine's driver was late: a fault of the pause comes
                # in every recording).
                for attempt in range(5):
                    left = self.paused_once(name, pause_ms)
                    runs = soundcheck.dropouts_besides_pause(left)
                    if not runs:
                        break
                    print('%s: the sound dropped out besides the pause %s; recording again' % (
                        name, describe_runs(left, runs)))
                cut = soundcheck.pause_splice(left, self.ref)
                print('%s: %s' % (name, cut))
                self.assertIsNotNone(cut, 'no pause with a fall and a rise found')
                skipped = cut['skipped']
                self.assertLess(max(cut['fall_error'], cut['rise_error']), RAMP_TOLERANCE)
                # Compared level for level from the end of the rise on.
                after, ref_at = cut['rise'] + soundcheck.FADE, cut['resumed'] + soundcheck.FADE
                print('%s: skipped %s samples on resuming' % (name, skipped))
                self.assertEqual(0, skipped)
                # From the resumed sample on, the signal itself, across the join in the second
                # case: 4000 samples past the last sample of the first track at most.
                n = min(max(self.cut + 4000 - ref_at, RATE // 4), len(left) - after)
                self.assertGreater(n, RATE // 5)
                diffs = [abs(left[after + i] - self.ref[ref_at + i]) for i in range(n)]
                worst = max(diffs)
                print('%s: largest difference over the %d samples after the pause %.5f (first above 0.001 at %s)' % (
                    name, n, worst, next((i for i, d in enumerate(diffs) if d >= 0.001), None)))
                self.assertLess(worst, 0.001)


if __name__ == '__main__':
    kivtest.main()
