"""Hostile files end to end: the real kiv.exe with our bass.dll plays a playlist in which every
hostile fixture (tests/bass/hostile) and an MP3 of a few frames followed by 256 MB of junk (made
here) sits between two good tracks. Each file gives its notice, as the probe's notice hook sees
it from inside the player however short a time it is up. Throughout, its window answers within
200 ms (kivwatch sends it WM_NULL every few milliseconds, and makes it call the library at each
hostile track it opens: Pause and Play), and after each hostile file the next good track is heard
whole: a file it cannot open is skipped by the player itself. Also: with an output that mixes at
192 kHz, 3.000 s of sound play in 3.0 s."""
import glob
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

WM_COMMAND, IDM_PLAY = 0x0111, 258
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
WATCH_EXE = os.path.join(kivtest.BUILD_DIR, 'tests', 'bass', 'kivwatch.exe')
PLAYRATE_EXE = os.path.join(kivtest.BUILD_DIR, 'tests', 'bass', 'playrate.exe')
HOSTILE = os.path.join(kivtest.SOURCE_DIR, 'tests', 'bass', 'hostile')
JUNK_MB = 256
SOUND_EXTENSIONS = ('.mp3', '.ogg', '.wav', '.wma')
GOOD_SECONDS = 0.4
JUNK_TONE = 2000  # the junk file's few frames, apart from every good track's pitch


def good_pitch(i):
    return 300 + 70 * i


class HostileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-hostile-')
        frames = os.path.join(cls.media, 'frames.mp3')
        soundcheck.make_tone(frames, JUNK_TONE, 0.3, 'mp3')
        cls.junk = os.path.join(cls.media, 'junk after frames.mp3')
        with open(frames, 'rb') as f:
            head = f.read()
        os.remove(frames)
        with open(cls.junk, 'wb') as f:
            f.write(head)
            for _ in range(JUNK_MB):
                f.write(os.urandom(1 << 20))
        # The sound files of the folder (not the script that makes them), as the playlist takes them.
        cls.hostile = sorted(p for p in glob.glob(os.path.join(HOSTILE, '*'))
                             if os.path.splitext(p)[1].lower() in SOUND_EXTENSIONS) + [cls.junk]
        cls.good = []
        for i in range(len(cls.hostile) + 1):
            path = os.path.join(cls.media, 'good%02d.wav' % i)
            soundcheck.make_tone(path, good_pitch(i), GOOD_SECONDS, 'wav')
            cls.good.append(path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def test_each_hostile_file_between_two_good_tracks_keeps_the_player_answering(self):
        tracks = []
        for good, hostile in zip(self.good, self.hostile):
            tracks += [good, hostile]
        tracks.append(self.good[-1])
        files = kivtest.profile_files(tracks, play_mode=1, Volume=100)
        record = os.path.join(kivtest.ARTIFACTS, 'sound-hostile.raw')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        last = os.path.basename(self.good[-1])
        budget = 10 + 5 * len(self.hostile)
        with kivtest.Kiv('hostile', files=files) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            rec = soundcheck.Recorder(record)
            rec.start()
            try:
                # Each notice as it goes up, from inside the player: some are up for a moment only.
                with kiv.hooked('noticehook', budget + 120) as notices:
                    # The good tracks get no poke: a quick Pause and Play may cut a little of the sound.
                    watch = subprocess.Popen(['wine', WATCH_EXE, '0x%x' % kiv.window, str(budget),
                                              kivtest.windows_path(notices), last, 'good'],
                                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                    try:
                        first = watch.stdout.readline().decode('utf-8', 'replace').strip()
                        self.assertEqual('watching', first)
                        kiv.probe('post', WM_COMMAND, IDM_PLAY)
                        out = watch.communicate(timeout=budget + 60)[0].decode('utf-8', 'replace')
                    finally:
                        if watch.poll() is None:
                            watch.kill()
                            watch.wait(10)
            finally:
                left, _ = rec.stop()
            print(out.strip())
            shown = kiv.notices()
            # Inside the block, so the player's folder and its Wine log are kept when it died.
            self.assertTrue(kiv.running(), 'kiv.exe ended')
            self.assertNotIn('gone', out)
        summary = re.search(r'pings (\d+) longest ([0-9.]+) failed (\d+)', out)
        self.assertTrue(summary, out)
        pings, longest, failed = int(summary.group(1)), float(summary.group(2)), int(summary.group(3))
        print('kiv.exe answered %d pings, the longest after %.1f ms' % (pings, longest))
        self.assertEqual(0, failed)
        # At a track's end the player refuses the hostile file and opens the good one after it
        # in the handling of one message: two opens, each held to 100 ms.
        self.assertLess(longest, 200.0)

        # Each hostile file was started (or refused) after the good track before it, and the good
        # track after it started next; the hook misses no notice, so all in the first round.
        notices = [text for _, text in shown]
        if len(shown) > 1:
            print('the shortest notice was up for %.0f ms' % min(b[0] - a[0] for a, b in zip(shown, shown[1:])))
        first = os.path.basename(self.good[0])
        at = next((i for i, text in enumerate(notices) if first in text), None)
        self.assertIsNotNone(at, 'no notice for %s: %s' % (first, notices))
        for good, hostile in zip(self.good[1:], self.hostile):
            name, after = os.path.basename(hostile), os.path.basename(good)
            following = [i for i in range(at + 1, len(notices)) if after in notices[i]]
            self.assertTrue(following, 'the player did not go on to %s: %s' % (after, notices))
            between = notices[at + 1:following[0]]
            self.assertTrue([text for text in between if name in text],
                            'no notice for %s before %s: %s' % (name, after, notices))
            at = following[0]

        # And every good track was heard, in order and whole (after the last, play mode 1 starts
        # the list again: only the first round counts).
        found, dropouts = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        if dropouts:
            print('%d short dropout(s) of the sound driver joined' % dropouts)
        print('tones: %s' % ', '.join('%.0f Hz %.3f s' % (t['freq'], t['length']) for t in found))
        pitches = [good_pitch(i) for i in range(len(self.good))]
        heard = [t for t in found if any(abs(t['freq'] - p) < 15 for p in pitches)][:len(pitches)]
        self.assertEqual(pitches, [min(pitches, key=lambda p: abs(p - t['freq'])) for t in heard], found)
        for t in heard:
            self.assertAlmostEqual(GOOD_SECONDS, t['length'], delta=0.05)

    def test_output_at_192_khz_plays_three_seconds_in_three_seconds(self):
        wav = os.path.join(self.media, 'tone192k.wav')
        subprocess.run(['sox', '-q', '-n', '-r', '192000', '-c', '2', '-b', '16', '-e', 'signed-integer', wav,
                        'synth', '3', 'sine', '440', 'gain', '-6'], check=True)
        record = os.path.join(kivtest.ARTIFACTS, 'sound-192k.raw')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        # A sound server whose output mixes at 192 kHz: the library takes the endpoint's rate.
        pulse = PrivatePulse(sink_args='rate=192000')
        saved = {k: os.environ.get(k) for k in pulse.env()}
        os.environ.update(pulse.env())
        try:
            pulse.start()
            rec = soundcheck.Recorder(record)
            rec.start()
            try:
                player = subprocess.Popen(['wine', PLAYRATE_EXE, kivtest.windows_path(BASS_DLL), '192000',
                                           kivtest.windows_path(wav)], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL)
                try:
                    time.sleep(1.5)
                    inputs = subprocess.run(['pactl', 'list', 'sink-inputs'], stdout=subprocess.PIPE,
                                            timeout=20).stdout.decode('utf-8', 'replace')
                    out = player.communicate(timeout=60)[0].decode('utf-8', 'replace').strip()
                finally:
                    if player.poll() is None:
                        player.kill()
                        player.wait(10)
                time.sleep(0.2)
            finally:
                left, _ = rec.stop()
        finally:
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
            pulse.close()
        print(out)
        self.assertIn('192000Hz', inputs, 'the library did not play at 192 kHz:\n' + inputs)
        played = re.search(r'played ([0-9.]+)', out)
        self.assertTrue(played, out)
        found, _ = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        print('tones: %s' % ', '.join('%.0f Hz %.3f s' % (t['freq'], t['length']) for t in found))
        self.assertEqual(1, len(found), found)
        self.assertAlmostEqual(440, found[0]['freq'], delta=5)
        self.assertAlmostEqual(3.0, found[0]['length'], delta=0.05)
        self.assertAlmostEqual(3.0, float(played.group(1)), delta=0.2)


if __name__ == '__main__':
    kivtest.main()
