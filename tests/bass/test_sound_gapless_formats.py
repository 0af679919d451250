"""Gapless playback across the rate converter and through Media Foundation, end to end: the real
kiv.exe with our bass.dll plays, in play mode 1, parts of one sine to a 44.1 kHz output of a
sound server of this test's own, and the recording is compared with the uncut sine. Parts at
48 kHz follow each other on the converter's one time grid (no drift, not even a fraction of a
sample); where the rate changes between parts a join is off by less than one sample. FLAC parts
join sample for sample with each other and with the library's own formats. What is heard is
what the server's pipe sink plays: a null sink's monitor, read by a loaded machine, may lose or
repeat samples of its own."""
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import soundcheck  # noqa: E402
from test_sound_server import pipe_pulse  # noqa: E402

IDM_PLAY = 258
WM_COMMAND = 0x0111
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
RATE = 44100
FREQ = 440

# (frames, rate, kind): lengths that are no multiple of any codec's frame, of the library's
# buffers or of the converter's cycle (160 frames at 48 kHz to 147 at 44.1 kHz). The first part
# is long and of a kind the system decodes: the next track is opened once the first one's start
# has been heard, and the system's decoders take tens of milliseconds to open (more the first
# time in a process), which a short first track would not leave.
RESAMPLED = [(52807, 48000, 'flac'), (15997, 48000, 'wav'), (13313, 48000, 'wav'), (12007, 48000, 'flac'),
             (7717, 22050, 'wav'), (8111, 22050, 'wav'), (15013, 48000, 'wav'), (13781, 44100, 'wav'),
             (14999, 48000, 'wav')]
FLAC = [(52931, RATE, 'flac'), (16001, RATE, 'flac'), (14999, RATE, 'wav'), (15555, RATE, 'flac'),
        (16333, RATE, 'mp3'), (15013, RATE, 'flac'), (14777, RATE, 'ogg'), (15900, RATE, 'flac')]

def play_and_record(name, paths, seconds, fifo):
    """Plays paths in a row from the first in kiv.exe (play mode 1) and records what the pipe
    sink whose FIFO is fifo plays for seconds; returns the left channel."""
    files = kivtest.profile_files(paths, play_mode=1, AllowExt='.mp3;.ogg;.wav;.wma;.flac;.m4a;.opus;')
    with kivtest.Kiv('gapless-' + name, files=files) as kiv:
        shutil.copy(BASS_DLL, kiv.folder)
        kiv.start()
        rec = soundcheck.FifoRecorder(fifo)
        rec.start()
        try:
            time.sleep(0.3)
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(seconds)
        finally:
            left = rec.stop()
    return left


def describe(parts, i):
    return '%s %d -> %s %d' % (parts[i][2], parts[i][1], parts[i + 1][2], parts[i + 1][1])


class GaplessFormatsTest(unittest.TestCase):
    def setUp(self):
        self.media = tempfile.mkdtemp(prefix='bass-gapless-formats-')
        self.fifo = os.path.join(self.media, 'played.fifo')
        self.pulse = pipe_pulse(self.fifo, RATE)

    def tearDown(self):
        self.pulse.close()
        shutil.rmtree(self.media, ignore_errors=True)

    def measure(self, name, parts):
        """Plays the parts and returns per join: inserted samples (whole, from joins()), how far
        the sine after the join comes late against the one before, in samples (fractional), and
        the largest step there; and the sine's own largest step. The sound server's dropouts
        inside a part (runs of silence) are cut out first, as in the gapless test."""
        paths, starts, amp = soundcheck.sine_parts(self.media, FREQ, parts, name=name)
        ref = soundcheck.ideal_sine(FREQ, amp, starts[-1])
        lengths = soundcheck.join_samples(starts)
        left, dropouts = soundcheck.cut_dropouts(play_and_record(name, paths, starts[-1] + 1.2, self.fifo), ref,
                                                 lengths)
        print('dropouts of the sound server cut out (sample, length): %s' % dropouts)
        offset, found = soundcheck.joins(left, ref, lengths)
        self.assertIsNotNone(offset, 'no sound recorded')
        self.assertEqual(len(parts) - 1, len(found), 'the recording ends early')
        self.assertEqual([0] * len(found), [j['drift'] for j in found], 'samples gained or lost inside the parts')
        origin, lags = soundcheck.sine_lags(left, FREQ, starts)
        own = max(abs(ref[i + 1] - ref[i]) for i in range(len(ref) - 1))
        for i, j in enumerate(found):
            j['late'] = lags[i + 1] - lags[i]
            print('join %-20s %2d samples inserted, %+.3f samples late, largest step %.4f (the sine\'s own %.4f)' % (
                describe(parts, i), j['inserted'], j['late'], j['step'], own))
        print('last part %+.3f samples late against the first' % lags[-1])
        # The last part is heard whole, at its place.
        end = offset + len(ref)
        self.assertGreater(max(abs(v) for v in left[end - 200:end]), 0.3)
        return found, own

    def test_parts_at_other_rates_join_on_the_grid_of_the_whole(self):
        found, own = self.measure('rates', RESAMPLED)
        for i, j in enumerate(found):
            pair = describe(RESAMPLED, i)
            self.assertLessEqual(abs(j['inserted']), 1, pair)
            if RESAMPLED[i][1] == RESAMPLED[i + 1][1] and RESAMPLED[i][1] != RATE:
                # The next converter starts where the one before would have gone on. A timing
                # error shows as a fraction of a sample; the fit of a 16-bit sine over 0.3 s is
                # good to a thousandth.
                self.assertEqual(0, j['inserted'], pair)
                self.assertLess(abs(j['late']), 0.02, pair)
            else:
                # A part at the output's rate, or a converter whose ratio has too few phases
                # (22.05 to 44.1 kHz has two), cannot start between two output frames.
                self.assertGreater(j['late'], -1.0, pair)
                self.assertLess(j['late'], 1.0, pair)
            # Each part's converter mirrors the part about its edge where the filter reaches
            # past it, which leaves an error of a few tenths of a percent of the sine right at
            # the join; a gap or a jump would step by up to the amplitude, 16 times the sine's own.
            self.assertLessEqual(j['step'], own * 1.05, pair)

    def test_flac_parts_join_sample_for_sample(self):
        found, own = self.measure('flac', FLAC)
        for i, j in enumerate(found):
            pair = describe(FLAC, i)
            self.assertEqual(0, j['inserted'], pair)
            self.assertLess(abs(j['late']), 0.02, pair)
            # FLAC and WAV give back every sample; MP3 and Ogg cannot give back the cut's edge
            # exactly (their files start from nothing), which adds its error to the step there.
            lossy = FLAC[i][2] in ('mp3', 'ogg') or FLAC[i + 1][2] in ('mp3', 'ogg')
            self.assertLessEqual(j['step'], own * (3.0 if lossy else 1.02), pair)


if __name__ == '__main__':
    kivtest.main()
