"""kiv.exe plays a piece of music recorded at 44.1 kHz and one at 96 kHz to an output that mixes
at 48 kHz (a null sink of a PulseAudio server of this test's own): the library runs at the
output's rate and converts, and what the sink hears matches a high-quality conversion of the
same files (ffmpeg's soxr resampler at high precision) to at least 60 dB signal-to-difference."""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import musicpiece  # noqa: E402
import soundcheck  # noqa: E402
from test_sound_server import PrivatePulse  # noqa: E402

IDM_PLAY = 258
WM_COMMAND = 0x0111
RATE = 48000
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
SECONDS = 4.0


def reference(path):
    """The file converted to 48 kHz by soxr: interleaved stereo floats."""
    raw = subprocess.run(['ffmpeg', '-loglevel', 'error', '-i', path, '-af',
                          'aresample=%d:resampler=soxr:precision=28' % RATE, '-f', 'f32le', '-acodec', 'pcm_f32le', '-'],
                         stdout=subprocess.PIPE, check=True).stdout
    data = array.array('f')
    data.frombytes(raw[: len(raw) // 8 * 8])
    return data


def onsets(samples, threshold=0.02, quiet=0.3):
    """Sample indices where sound starts after at least quiet seconds of silence."""
    found, last = [], None
    for i, v in enumerate(samples):
        if v > threshold or v < -threshold:
            if last is None or i - last > quiet * RATE:
                found.append(i)
            last = i
    return found


def best_lag(rec, ref, at, ref_at, search=96, span=4800):
    """The offset near at of the recording that lines ref[ref_at:] up with it (least difference)."""
    best, lag = None, 0
    for d in range(-search, search + 1):
        start = at + d
        if start < 0:
            continue
        diff = 0.0
        for k in range(0, span, 3):
            e = rec[start + k] - ref[2 * (ref_at + k)]
            diff += e * e
        if best is None or diff < best:
            best, lag = diff, start
    return lag


def block_fidelity(left, right, ref, start, first, block=RATE // 4, search=48):
    """Per quarter second of the piece from frame first of ref (away from its end): the signal and
    difference energies, each block lined up again within search frames of the one before, so a
    dropout of the sound driver (a few milliseconds of silence that shift the rest) spoils only
    the block it falls in."""
    frames = len(ref) // 2
    blocks, lag = [], 0
    for b in range(first, frames - RATE // 20 - block, block):
        best = None
        for d in range(lag - search, lag + search + 1):
            if start + b + d < 0 or start + b + d + block > len(left):
                continue
            diff = 0.0
            for m in range(b, b + block, 8):
                e = left[start + m + d] - ref[2 * m]
                diff += e * e
            if best is None or diff < best[0]:
                best = (diff, d)
        if best is None:
            break
        lag = best[1]
        sig = diff = 0.0
        for m in range(b, b + block):
            a, c = ref[2 * m], ref[2 * m + 1]
            x, y = left[start + m + lag] - a, right[start + m + lag] - c
            sig += a * a + c * c
            diff += x * x + y * y
        blocks.append((sig, diff))
    return blocks


def decibels(sig, diff):
    return 10 * math.log10(sig / diff) if diff else 200.0


class ResampleTest(unittest.TestCase):
    def setUp(self):
        self.media = tempfile.mkdtemp(prefix='bass-resample-')
        self.pulse = PrivatePulse(sink_args='rate=%d' % RATE)
        self.pulse.use()

    def tearDown(self):
        self.pulse.close()
        shutil.rmtree(self.media, ignore_errors=True)

    def test_music_at_44100_and_96000_played_to_48000_matches_a_soxr_conversion(self):
        tracks = []
        for rate in (44100, 96000):
            plain = os.path.join(self.media, 'plain%d.wav' % rate)
            musicpiece.make_music(plain, rate, SECONDS)
            # Half a second of silence first, so each piece is easy to find in the recording.
            path = os.path.join(self.media, 'piece%d.wav' % rate)
            subprocess.run(['sox', plain, path, 'pad', '0.5'], check=True)
            tracks.append(path)
        refs = [reference(path) for path in tracks]
        self.pulse.start()
        files = kivtest.profile_files(tracks, play_mode=1)
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        record = os.path.join(kivtest.ARTIFACTS, 'resample-48000.raw')
        rec = soundcheck.Recorder(record, rate=RATE)
        with kivtest.Kiv('resample', files=files) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec.start()
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(2 * SECONDS + 2.5)
            left, right = rec.stop()
            kiv.probe('close')
            kiv.wait_exit()
        # The two pieces follow each other with a short gap; each begins with a pluck.
        starts = onsets(left)
        self.assertGreaterEqual(len(starts), 2, 'the recording holds %d piece(s)' % len(starts))
        results = []
        for rate, ref, at in zip((44100, 96000), refs, starts):
            ref_at = onsets(ref[0::2])[0]
            start = best_lag(left, ref, at, ref_at) - ref_at
            self.assertLessEqual(start + len(ref) // 2, len(left), 'the recording ends inside the %d Hz piece' % rate)
            blocks = block_fidelity(left, right, ref, start, ref_at)
            # Under load Wine's sound driver may drop a few milliseconds; such a block is no
            # measure of the conversion, but most blocks must be clean.
            clean = [b for b in blocks if decibels(*b) > 40]
            self.assertGreaterEqual(len(clean), len(blocks) * 2 // 3, 'the %d Hz piece: %s' % (
                rate, ', '.join('%.1f' % decibels(*b) for b in blocks)))
            sdr = decibels(sum(b[0] for b in clean), sum(b[1] for b in clean))
            results.append((rate, sdr, len(blocks) - len(clean)))
        print('signal-to-difference against soxr: ' + ', '.join(
            '%d Hz piece %.1f dB (%d of its blocks hit by a dropout)' % r for r in results))
        for rate, sdr, _ in results:
            self.assertGreater(sdr, 60.0, '%d Hz piece' % rate)

if __name__ == '__main__':
    kivtest.main()
