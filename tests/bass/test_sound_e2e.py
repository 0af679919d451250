"""Real sound, end to end: the real kiv.exe with our bass.dll plays into the PulseAudio null
sink while parec records it; the recording is cut into tones and checked for order, pitch,
length and level, and for what Pause, Play and Stop do to it."""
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

IDM_PLAY, IDM_PAUSE, IDM_STOP = 258, 259, 260
WM_COMMAND = 0x0111
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')


def profile(play_mode, volume=100, tracks=()):
    return kivtest.profile_files(tracks, play_mode=play_mode, Volume=volume)


class SoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix='bass-sound-')
        cls.wav = os.path.join(cls.media, 'a440.wav')
        cls.mp3 = os.path.join(cls.media, 'b660.mp3')
        cls.ogg = os.path.join(cls.media, 'c880.ogg')
        cls.loud = os.path.join(cls.media, '04 LOUD.MP3')
        cls.sweep = os.path.join(cls.media, 'sweep.wav')
        cls.long = os.path.join(cls.media, 'long.wav')
        soundcheck.make_tone(cls.wav, 440, 1.0, 'wav')
        soundcheck.make_tone(cls.mp3, 660, 1.0, 'mp3')
        soundcheck.make_tone(cls.ogg, 880, 1.0, 'ogg')
        soundcheck.make_tone(cls.loud, 550, 1.0, 'mp3')
        soundcheck.make_tone(cls.sweep, 300, 4.0, 'wav', sweep_to=900)
        soundcheck.make_tone(cls.long, 440, 5.0, 'wav')
        # What Media Foundation decodes, each in a pitch of its own.
        cls.system = [(os.path.join(cls.media, name), freq) for name, freq in
                      (('d440-16.flac', 440), ('e550-24.flac', 550), ('f660.m4a', 660), ('g880.opus', 880))]
        for (path, freq), bits in zip(cls.system, (16, 24, 16, 16)):
            soundcheck.make_tone(path, freq, 1.0, path.rsplit('.', 1)[1], bits=bits)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def play(self, name, files, seconds, actions=(), split_pitch=True, started=None, args=()):
        """Starts kiv.exe with bass.dll beside it, records while it plays, and returns the left
        channel. actions: (seconds after Play, command) pairs posted while recording; started:
        called once the player has started, before Play; args: kiv.exe's command line, whose
        first file plays by itself, so no Play is posted."""
        record = os.path.join(kivtest.ARTIFACTS, 'sound-%s.raw' % name)
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        with kivtest.Kiv('sound-' + name, files=files) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            rec = soundcheck.Recorder(record)
            if args:
                rec.start()
            kiv.start(*args)
            if started:
                started()
            if not args:
                rec.start()
                time.sleep(0.3)
            t0 = rec.now()
            if not args:
                kiv.probe('post', WM_COMMAND, IDM_PLAY)
            marks = []
            for at, command in actions:
                time.sleep(max(0.0, t0 + at - rec.now()))
                marks.append(rec.now())
                kiv.probe('post', WM_COMMAND, command)
            time.sleep(max(0.0, t0 + seconds - rec.now()))
            left, _ = rec.stop()
        # A dropout of Wine's sound driver splits a tone; on a freshly made prefix one of
        # over 100 ms was seen. Joining same-pitch pieces up to 150 ms apart keeps the
        # pause (a second of silence) and the tracks (each of another pitch) apart.
        found, dropouts = soundcheck.merge_dropouts(soundcheck.tones(left, split_pitch=split_pitch),
                                                    max_gap=0.15, split_pitch=split_pitch)
        if dropouts:
            print('%s: %d short dropout(s) of the sound driver joined' % (name, dropouts))
        print('%s: %s' % (name, ', '.join('%.0f Hz %.3f s at %.3f rms %.3f' % (t['freq'], t['length'], t['start'], t['rms'])
                                          for t in found)))
        return left, found, t0, marks

    def test_playlist_of_three_kinds_plays_in_order_with_right_pitch_and_length(self):
        _, found, _, _ = self.play('playlist', profile(1, 100, [self.wav, self.mp3, self.ogg]), 4.5)
        # After the last track play mode 1 starts the first again: only the first three count.
        self.assertGreaterEqual(len(found), 3, found)
        self.assertEqual([440, 660, 880], [round(t['freq'] / 10) * 10 for t in found[:3]], found)
        for t in found[:3]:
            self.assertAlmostEqual(1.0, t['length'], delta=0.05)
            self.assertAlmostEqual(0.354, t['rms'], delta=0.03)
        for g in soundcheck.gaps(found[:3]):
            self.assertLess(g, 0.2)  # consecutive, not a restart by hand
        gaps = soundcheck.gaps(found[:3])
        print('gaps between tracks: %s ms' % ', '.join('%.1f' % (g * 1000) for g in gaps))

    def test_a_name_with_an_upper_case_extension_plays(self):
        # The default AllowExt says ".mp3"; Windows names ignore case, and so does the filter.
        _, found, _, _ = self.play('upper-case', profile(1, 100, [self.wav, self.loud]), 2.8)
        self.assertGreaterEqual(len(found), 2, found)
        self.assertEqual([440, 550], [round(t['freq'] / 10) * 10 for t in found[:2]], found)
        self.assertAlmostEqual(1.0, found[1]['length'], delta=0.05)
        self.assertAlmostEqual(0.354, found[1]['rms'], delta=0.03)

    def deep_path(self, base, length, name):
        """A path under base, through folders of 60 characters (Linux holds at most 255
        bytes per name), whose Windows form is exactly length characters long."""
        def rest(path):
            return length - len(kivtest.windows_path(os.path.join(path, name)))
        path = base
        while rest(path) > 61:
            path = os.path.join(path, 'f' * 60)
        full = os.path.join(path, 'n' * rest(path) + name)
        self.assertEqual(length, len(kivtest.windows_path(full)), full)
        return full

    def test_a_path_of_400_characters_plays_from_the_playlist_and_from_a_folder(self):
        # Windows opens such a path only in the "\\?\" form, which the player and the
        # library make themselves; Wine opens it either way, so the form itself is checked
        # by the unit test, and here that the track is found, tested and heard.
        listed = self.deep_path(self.media, 400, 'listed.wav')
        os.makedirs(os.path.dirname(listed), exist_ok=True)
        shutil.copy(self.wav, listed)
        _, found, _, _ = self.play('long-path', profile(1, 100, [listed, self.mp3]), 2.6)
        self.assertGreaterEqual(len(found), 2, found)
        self.assertEqual([440, 660], [round(t['freq'] / 10) * 10 for t in found[:2]], found)
        self.assertAlmostEqual(1.0, found[0]['length'], delta=0.05)

        # A folder on the command line is walked with its subfolders; its one track lies
        # 400 characters deep and plays first.
        walked = self.deep_path(os.path.join(self.media, 'walk'), 400, 'walked.wav')
        os.makedirs(os.path.dirname(walked), exist_ok=True)
        shutil.copy(self.wav, walked)
        _, found, _, _ = self.play('long-folder', profile(0, 100), 2.0,
                                   args=[kivtest.windows_path(os.path.join(self.media, 'walk'))])
        self.assertGreaterEqual(len(found), 1, found)
        self.assertEqual(440, round(found[0]['freq'] / 10) * 10, found)
        self.assertAlmostEqual(1.0, found[0]['length'], delta=0.05)

    def test_flac_aac_and_opus_play_in_order_with_right_pitch_and_length(self):
        # FLAC of 16 and 24 bits, AAC in MP4 and Ogg Opus, let in by the line the README gives.
        files = profile(1, 100, [path for path, _ in self.system])
        files['profile.ini'] += b'AllowExt=.flac;.m4a;.opus\r\n'
        _, found, _, _ = self.play('system-formats', files, 5.5)
        self.assertGreaterEqual(len(found), 4, found)
        self.assertEqual([freq for _, freq in self.system], [round(t['freq'] / 10) * 10 for t in found[:4]], found)
        for t in found[:4]:
            self.assertAlmostEqual(1.0, t['length'], delta=0.05)
            self.assertAlmostEqual(0.354, t['rms'], delta=0.03)
        # Consecutive, not a restart by hand; the system decoder's opening and AAC's priming
        # add to the gap.
        for g in soundcheck.gaps(found[:4]):
            self.assertLess(g, 0.3)

    def test_missing_and_broken_files_between_good_ones_are_skipped(self):
        # One file goes after the list was loaded, one is there but holds no sound: both are
        # skipped on the way, in list order and in shuffle order.
        gone = os.path.join(self.media, 'gone.wav')
        broken = os.path.join(self.media, 'broken.mp3')
        with open(broken, 'wb') as f:
            f.write(b'no sound in here\r\n' * 64)
        tracks = [self.wav, gone, self.mp3, broken, self.ogg]
        for mode in (1, 2):
            shutil.copy(self.wav, gone)
            _, found, _, _ = self.play('skip-mode%d' % mode, profile(mode, 100, tracks), 5.6,
                                       started=lambda: os.remove(gone))
            # The same track twice in a row is one tone of two seconds: count seconds. The last
            # tone may be cut by the end of the recording.
            pitches = []
            for t in found[:-1]:
                seconds = round(t['length'])
                if len(pitches) < 4 and seconds >= 1:
                    self.assertAlmostEqual(seconds, t['length'], delta=0.05, msg=found)
                    pitches += [round(t['freq'] / 10) * 10] * seconds
            self.assertGreaterEqual(len(pitches), 4, found)
            pitches = pitches[:4]
            if mode == 1:
                self.assertEqual([440, 660, 880, 440], pitches, found)
            else:
                # Play starts the current track; the queue's first round then holds each of
                # the three good ones once.
                self.assertEqual(440, pitches[0], found)
                self.assertEqual([440, 660, 880], sorted(pitches[1:]), found)
            for g in soundcheck.gaps(found[:3]):
                self.assertLess(g, 0.3)  # moved on by itself, nothing stopped

    def test_volume_40_plays_at_four_tenths_of_the_amplitude(self):
        _, loud, _, _ = self.play('volume100', profile(0, 100, [self.wav]), 1.8)
        _, soft, _, _ = self.play('volume40', profile(0, 40, [self.wav]), 1.8)
        self.assertEqual(1, len(loud), loud)
        self.assertEqual(1, len(soft), soft)
        self.assertAlmostEqual(0.4, soft[0]['rms'] / loud[0]['rms'], delta=0.02)
        self.assertAlmostEqual(440, soft[0]['freq'], delta=5)

    def test_pause_silences_and_play_resumes_where_it_stopped(self):
        left, found, t0, marks = self.play('pause', profile(0, 100, [self.sweep]), 6.5,
                                           actions=[(1.5, IDM_PAUSE), (2.7, IDM_PLAY)], split_pitch=False)
        self.assertEqual(2, len(found), found)
        before, after = found
        # The silence lasts about as long as the pause, and no sound is lost or repeated.
        self.assertGreater(after['start'] - before['end'], 0.8)
        self.assertAlmostEqual(4.0, before['length'] + after['length'], delta=0.025)
        # The sweep's pitch tells the position: it goes on from where it was.
        rate = soundcheck.RATE
        end_pitch = soundcheck.frequency(left, int((before['end'] - 0.06) * rate), int(before['end'] * rate))
        start_pitch = soundcheck.frequency(left, int(after['start'] * rate), int((after['start'] + 0.06) * rate))
        self.assertAlmostEqual(end_pitch, start_pitch, delta=15)
        print('pause took effect %.0f ms after the command' % ((before['end'] - marks[0]) * 1000))

    def test_play_after_the_device_went_idle_is_heard(self):
        # Seconds after a track the library lets go of the output; Play must take it up again.
        _, found, _, marks = self.play('idle', profile(0, 100, [self.wav]), 6.6, actions=[(5.0, IDM_PLAY)])
        self.assertEqual(2, len(found), found)
        for t in found:
            self.assertAlmostEqual(1.0, t['length'], delta=0.05)
            self.assertAlmostEqual(440, t['freq'], delta=5)
        print('play after idle took %.0f ms' % ((found[1]['start'] - marks[0]) * 1000))
        self.assertLess(found[1]['start'] - marks[0], 0.8)

    def test_stop_silences_at_once(self):
        _, found, t0, marks = self.play('stop', profile(0, 100, [self.long]), 3.0, actions=[(1.0, IDM_STOP)])
        self.assertEqual(1, len(found), found)
        latency = found[0]['end'] - marks[0]
        print('stop took effect %.0f ms after the command' % (latency * 1000))
        self.assertLess(found[0]['length'], 2.0)
        # The command's time includes starting the probe under Wine, which is slow on a busy machine.
        self.assertLess(latency, 0.8)


if __name__ == '__main__':
    kivtest.main()
