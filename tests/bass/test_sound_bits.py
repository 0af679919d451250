"""Every bit to the device, end to end: the real kiv.exe with our bass.dll plays into a sound server
of our own whose sink writes 32-bit float into a pipe, at the file's rate. A 24-bit WAV and a 24-bit
FLAC holding a -110 dBFS tone after silence (a tone 16 bits cannot hold) are heard at -110 dBFS,
and at volume 100 every recorded sample is the source's to 24 bits; at Volume=40 a 16-bit source
is heard as its samples times 0.4, to float rounding. The library's waveOut way (16 bits only,
driven by tools/waveoutplayer.cpp) rounds with TPDF dither: the error is white noise of 0.5 steps
RMS (-96.3 dBFS), not a copy of the signal. Stop and Next by hand fade the sound out over 5 ms
instead of cutting it in one sample."""
import array
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import soundcheck  # noqa: E402
from test_sound_server import pipe_pulse  # noqa: E402

IDM_PLAY, IDM_STOP, IDM_NEXT = 258, 260, 261
WM_COMMAND = 0x0111
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
PLAYER = os.path.join(kivtest.BUILD_DIR, 'tests', 'waveout', 'waveoutplayer.exe')
FILE_RATE = 48000
TONE_DB = -110.0


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def write_wav(path, samples, rate, bits):
    """Stereo PCM with the same integer samples on both channels."""
    width = bits // 8
    frames = bytearray()
    for v in samples:
        b = (v & ((1 << bits) - 1)).to_bytes(width, 'little')
        frames += b + b
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(frames)) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 2, rate, rate * 2 * width, 2 * width, bits) +
                b'data' + struct.pack('<I', len(frames)) + bytes(frames))


def tone(rate, bits, db, seconds=1.5, lead=0.5, tail=0.3, freq=997.0):
    """Silence, then a sine of that peak level (rounded to bits), then silence; the sine starts
    off zero, so its first sample marks where it begins."""
    scale = 1 << (bits - 1)
    amp = 10 ** (db / 20.0) * scale
    body = [int(round(amp * math.sin(2 * math.pi * freq * i / rate + 0.7))) for i in range(int(seconds * rate))]
    return [0] * int(lead * rate) + body + [0] * int(tail * rate), len(body)


def level_db(samples):
    """The level of a sine as dBFS: 0 for a full-scale sine."""
    rms = math.sqrt(sum(v * v for v in samples) / len(samples))
    return 20 * math.log10(rms * math.sqrt(2)) if rms > 0 else -999.0


class FloatFifoRecorder(soundcheck.FifoRecorder):
    def stop(self):
        self.running = False
        self.thread.join(10)
        os.close(self.fifo)
        data = array.array('f')
        data.frombytes(bytes(self.data[: len(self.data) // 8 * 8]))
        return list(data[0::2])


def first_sound(samples):
    return next((i for i, v in enumerate(samples) if v != 0.0), None)


class BitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-bits-')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def private_pulse(self, rate):
        self.fifo = os.path.join(self.media, 'played-%d.fifo' % rate)
        pulse = pipe_pulse(self.fifo, rate, 'float32le')
        self.addCleanup(pulse.close)
        return pulse

    def play_in_kiv(self, name, path, seconds, volume=100, command=None, after_ms=0, paths=None, play_mode=0):
        files = kivtest.profile_files(paths or [path], play_mode=play_mode, Volume=volume, AllowExt='.wav;.flac;')
        with kivtest.Kiv('bits-' + name, files=files) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec = FloatFifoRecorder(self.fifo)
            rec.start()
            time.sleep(0.3)
            if command:
                kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, after_ms, WM_COMMAND, command)
            else:
                kiv.probe('post', WM_COMMAND, IDM_PLAY)
            time.sleep(seconds + 1.0)
            return rec.stop()

    def test_24_bit_sources_reach_a_float_device_bit_for_bit(self):
        self.private_pulse(FILE_RATE)
        samples, length = tone(FILE_RATE, 24, TONE_DB)
        wav = os.path.join(self.media, 'quiet24.wav')
        write_wav(wav, samples, FILE_RATE, 24)
        flac = os.path.join(self.media, 'quiet24.flac')
        subprocess.run(['sox', wav, flac], check=True)
        source = samples[first_sound([float(v) for v in samples]):][:length]
        for kind, path in (('wav', wav), ('flac', flac)):
            with self.subTest(kind):
                left = self.play_in_kiv('24-' + kind, path, len(samples) / FILE_RATE)
                start = first_sound(left)
                self.assertIsNotNone(start, 'nothing heard')
                heard = left[start:start + length]
                self.assertEqual(length, len(heard), 'the tone heard whole')
                level = level_db(heard)
                print('%s: tone heard at %.2f dBFS' % (kind, level))
                self.assertLess(abs(level - TONE_DB), 0.5)
                steps = [v * 8388608.0 for v in heard]
                wrong = [i for i, (s, want) in enumerate(zip(steps, source)) if s != want]
                print('%s: %d of %d samples differ from the source (first at %s)' % (
                    kind, len(wrong), length, wrong[0] if wrong else None))
                self.assertEqual([], wrong[:10])

    def test_volume_40_is_applied_in_float(self):
        self.private_pulse(FILE_RATE)
        samples, length = tone(FILE_RATE, 16, -20.0, seconds=1.0)
        wav = os.path.join(self.media, 'tone16.wav')
        write_wav(wav, samples, FILE_RATE, 16)
        source = samples[first_sound([float(v) for v in samples]):][:length]
        left = self.play_in_kiv('volume-40', wav, len(samples) / FILE_RATE, volume=40)
        start = first_sound(left)
        self.assertIsNotNone(start, 'nothing heard')
        heard = left[start:start + length]
        self.assertEqual(length, len(heard))
        gain = f32(40 / 100.0)
        worst = max(abs(h - f32(f32(s / 32768.0) * gain)) / max(abs(s / 32768.0), 1e-9)
                    for h, s in zip(heard, source))
        print('volume 40: largest relative difference from source x 0.4: %.3g' % worst)
        self.assertLessEqual(worst, 2.0 ** -23)

    def test_stop_and_next_by_hand_fade_out_instead_of_clicking(self):
        # A -6 dBFS tone cut 0.7 s after Play: the sound ends with a fall to silence over 5 ms
        # (240 samples at 48 kHz), a raised cosine, instead of from full level to nothing in one
        # sample. Next plays a silent track after it: the same fade. So too in the last 200 ms of
        # a 1.2 s tone (1.05 s after Play), once its last sample is queued: in play mode 1 with the
        # silent track queued behind it, and in play mode 0 with nothing after it (a Stop there
        # comes after the end was handled); the fade is then of the tone's last buffers.
        self.private_pulse(FILE_RATE)
        samples, _ = tone(FILE_RATE, 16, -6.0, seconds=2.0, lead=0.0, tail=0.0, freq=440.0)
        wav = os.path.join(self.media, 'cut.wav')
        write_wav(wav, samples, FILE_RATE, 16)
        samples, _ = tone(FILE_RATE, 16, -6.0, seconds=1.2, lead=0.0, tail=0.0, freq=440.0)
        short = os.path.join(self.media, 'cut-short.wav')
        write_wav(short, samples, FILE_RATE, 16)
        quiet = os.path.join(self.media, 'quiet.wav')
        # Longer than the recording: in play mode 1 the list would else come round to the tone again.
        write_wav(quiet, [0] * 3 * FILE_RATE, FILE_RATE, 16)
        amp = 10 ** (-6 / 20.0)
        # name, command, the tone and its length, ms after Play, play mode, how much of the tone's
        # end is not heard at least
        for name, command, path, seconds, after_ms, mode, unheard in (
                ('stop', IDM_STOP, wav, 2.0, 700, 0, FILE_RATE // 10),
                ('next', IDM_NEXT, wav, 2.0, 700, 0, FILE_RATE // 10),
                ('stop-last-200-ms', IDM_STOP, short, 1.2, 1050, 1, FILE_RATE // 50),
                ('next-last-200-ms', IDM_NEXT, short, 1.2, 1050, 1, FILE_RATE // 50),
                ('stop-after-the-end', IDM_STOP, short, 1.2, 1050, 0, FILE_RATE // 50)):
            with self.subTest(name):
                left = self.play_in_kiv('cut-' + name, path, 1.5, command=command, after_ms=after_ms,
                                        paths=[path, quiet], play_mode=mode)
                with open(os.path.join(kivtest.ARTIFACTS, 'bits-cut-%s.f32' % name), 'wb') as f:
                    array.array('f', left).tofile(f)
                start, end = first_sound(left), max((i for i, v in enumerate(left) if v != 0.0), default=None)
                self.assertIsNotNone(start, 'nothing heard')
                self.assertLess(end - start, int(seconds * FILE_RATE) - unheard, 'cut, not played to its end')
                # Where the envelope (the peak over the next period of the tone, 109 samples)
                # falls below 90% of the tone's level.
                last_ms = max(abs(v) for v in left[end - 47:end + 1])
                full = next(i for i in range(end - 2000, end) if max(abs(v) for v in left[i:i + 110]) < 0.9 * amp)
                print('%s: the last 1 ms of the sound peaks at %.3f of the tone; from 90%% to silence in %d samples' % (
                    name, last_ms / amp, end - full))
                self.assertLess(last_ms, 0.1 * amp)
                # Straight from the tone's level into the fade: the cut resets nothing, so no
                # silence comes before the fade (a reset under Wine let 0 to 240 samples in).
                run = longest = 0
                for v in left[end - 2000:end]:
                    run = run + 1 if v == 0.0 else 0
                    longest = max(longest, run)
                print('%s: silence before the fade: %d samples' % (name, longest))
                self.assertEqual(0, longest)

    def play_in_waveoutplayer(self, wav, seconds):
        """What the waveOut way of the library plays of wav: the left channel."""
        folder = os.path.dirname(PLAYER)
        player = subprocess.Popen(['wine', PLAYER, kivtest.windows_path(wav)], cwd=folder, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(b'ready', player.stdout.readline().strip())
            rec = FloatFifoRecorder(self.fifo)
            rec.start()
            time.sleep(0.3)
            player.stdin.write(b'play\n')
            player.stdin.flush()
            self.assertEqual(b'playing', player.stdout.readline().strip())
            time.sleep(seconds + 1.0)
            left = rec.stop()
        finally:
            try:
                player.stdin.write(b'quit\n')
                player.stdin.close()
                player.wait(15)
            except (OSError, subprocess.TimeoutExpired):
                player.kill()
        return left

    def test_waveout_rounds_to_16_bits_with_tpdf_dither(self):
        rate = 44100  # waveOut's rate is the library's own: the file's here
        self.private_pulse(rate)
        samples, length = tone(rate, 24, -60.0, seconds=2.0)
        wav = os.path.join(self.media, 'tone24-441.wav')
        write_wav(wav, samples, rate, 24)
        source = [v / 8388608.0 for v in samples[first_sound([float(v) for v in samples]):][:length]]
        # A dropout of an overloaded machine's sound (a stretch of silence within the tone, after
        # which the tone comes late) is not what this is about: such a recording is made again,
        # twice at most.
        for attempt in range(3):
            left = self.play_in_waveoutplayer(wav, len(samples) / rate)
            start = first_sound(left)
            if start is None or len(left) - start < length:
                continue
            windows = [max(abs(left[start + i] - source[i]) for i in range(w, min(w + 4410, length)))
                       for w in range(0, length, 4410)]
            if max(windows) < 4.0 / 32768:
                break
            print('the sound dropped out; recording again')
        with open(os.path.join(kivtest.ARTIFACTS, 'bits-waveout.f32'), 'wb') as f:
            array.array('f', left).tofile(f)
        self.assertTrue(all(v * 32768.0 == int(v * 32768.0) for v in left), '16-bit samples')
        # Silence is exact in 16 bits too: the first sound is the tone's first sample.
        self.assertIsNotNone(start, 'nothing heard')
        self.assertGreaterEqual(len(left) - start, length, 'the tone heard whole')
        error = [left[start + i] - source[i] for i in range(length)]
        rms = math.sqrt(sum(e * e for e in error) / length)
        level = 20 * math.log10(rms)
        # White: no correlation from one sample to the next, nor with the signal (no distortion).
        def corr(a, b):
            return sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))
        lags = [corr(error[:-k], error[k:]) for k in (1, 2, 3, 5, 8)]
        with_signal = corr(error, source)
        # The error's power in eight equal bands of the spectrum, by the Goertzel sums of a
        # 4096-sample stretch at 64 frequencies each.
        n = 4096
        bands = []
        for band in range(8):
            power = 0.0
            for k in range(band * 256, band * 256 + 256, 4):
                w = 2 * math.pi * k / (2 * n)
                c = 2 * math.cos(w)
                s1 = s2 = 0.0
                for x in error[:n]:
                    s1, s2 = x + c * s1 - s2, s1
                power += s1 * s1 + s2 * s2 - c * s1 * s2
            bands.append(power)
        mean = sum(bands) / len(bands)
        spread = [10 * math.log10(b / mean) for b in bands]
        print('waveOut: error %.2f dBFS RMS; lag correlations %s; with the signal %.3f; bands %s dB' % (
            level, ' '.join('%.3f' % v for v in lags), with_signal, ' '.join('%.1f' % v for v in spread)))
        self.assertLess(abs(level - 20 * math.log10(0.5 / 32768)), 1.0)
        self.assertLess(max(abs(v) for v in lags), 0.05)
        self.assertLess(abs(with_signal), 0.05)
        self.assertLess(max(abs(v) for v in spread), 3.0)


if __name__ == '__main__':
    kivtest.main()
