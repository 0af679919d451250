"""The library's waveOut output into PulseAudio null sinks. Through bass.dll on the first waveOut
device, driven by a small player (tools/waveoutplayer.cpp), it lets go of the sound server while
idle, as the audio client output does: the server's list of playing streams shows it open while
a tone plays, gone a few seconds after, open again at the next play, whose tone is heard in
full. On the default device (the mapper), driven as the mixer drives it (tools/mappertone.cpp),
another default output picked while a tone plays takes the rest of the tone."""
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
import soundcheck  # noqa: E402
import test_sound_server as server  # noqa: E402

PLAYER = os.path.join(kivtest.BUILD_DIR, 'tests', 'waveout', 'waveoutplayer.exe')
MAPPER_TONE = os.path.join(kivtest.BUILD_DIR, 'tests', 'waveout', 'mappertone.exe')


def streams_of(pid):
    """The sound server's playing streams (sink inputs) of one process."""
    out = subprocess.run(['pactl', 'list', 'sink-inputs'], stdout=subprocess.PIPE, check=True,
                         timeout=30).stdout.decode('utf-8', 'replace')
    return [block for block in out.split('Sink Input #')[1:]
            if 'application.process.id = "%d"' % pid in block]


def summary(found):
    return ', '.join('%.0f Hz %.3f s at %.3f' % (t['freq'], t['length'], t['start']) for t in found)


class WaveOut(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(PLAYER), PLAYER)
        self.media = tempfile.mkdtemp(prefix='waveout-')
        self.addCleanup(shutil.rmtree, self.media, True)
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)

    def start_player(self, seconds):
        """The player with a 440 Hz tone of that length, up and ready."""
        tone = os.path.join(self.media, 'a440.wav')
        soundcheck.make_tone(tone, 440, seconds, 'wav')
        self.player = subprocess.Popen(['wine', PLAYER, kivtest.windows_path(tone)], cwd=os.path.dirname(PLAYER),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_player)
        self.assertEqual(b'ready', self.player.stdout.readline().strip())

    def stop_player(self):
        if self.player.poll() is None:
            try:
                self.player.stdin.write(b'quit\n')
                self.player.stdin.close()
                self.player.wait(15)
            except (OSError, subprocess.TimeoutExpired):
                self.player.kill()
                self.player.wait(10)

    def play(self):
        self.player.stdin.write(b'play\n')
        self.player.stdin.flush()
        self.assertEqual(b'playing', self.player.stdout.readline().strip())

    def recorder(self, name, source=None):
        rec = soundcheck.Recorder(os.path.join(kivtest.ARTIFACTS, 'sound-waveout-%s.raw' % name), source=source)
        rec.start()
        self.addCleanup(rec.stop)
        return rec

    def test_idle_device_lets_go_and_play_takes_it_up_again(self):
        self.start_player(1.0)
        pid = self.player.pid
        rec = self.recorder('idle')
        self.play()
        played = time.monotonic()
        # The mixer thread writes the first buffer, and so opens the device, just after Play.
        kivtest.wait_until('the device open while the tone plays', lambda: len(streams_of(pid)) == 1,
                           timeout=5, interval=0.05)
        # The tone lasts a second; the library keeps the device three seconds more.
        kivtest.wait_until('the idle device to let go', lambda: not streams_of(pid), timeout=10, interval=0.2)
        print('the device let go %.1f s after the tone ended' % (time.monotonic() - played - 1.0))
        time.sleep(1.0)
        self.assertEqual([], streams_of(pid), 'it stays closed while idle')
        mark = rec.now()
        self.play()
        kivtest.wait_until('the device open again', lambda: len(streams_of(pid)) == 1, timeout=5, interval=0.05)
        time.sleep(1.6)
        left, _ = rec.stop()
        found, _ = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        print('waveout idle: %s' % summary(found))
        self.assertEqual(2, len(found), found)
        for t in found:
            self.assertAlmostEqual(440, t['freq'], delta=5)
            self.assertAlmostEqual(1.0, t['length'], delta=0.05)
        print('play after idle took %.0f ms' % ((found[1]['start'] - mark) * 1000))
        self.assertLess(found[1]['start'] - mark, 0.8)

    def test_another_default_output_picked_while_playing_takes_the_rest_of_the_tone(self):
        pulse = server.PrivatePulse(sinks=(('kiv_null', 'KivMain'), ('kiv_other', 'KivOther')))
        saved = {k: os.environ.get(k) for k in pulse.env()}

        def restore():
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        os.environ.update(pulse.env())
        self.addCleanup(restore)
        self.addCleanup(pulse.close)
        pulse.start()
        other = [endpoint for endpoint, name in server.endpoints() if name == 'KivOther']
        self.assertEqual(1, len(other), server.endpoints())
        server.set_default_output(None)
        self.addCleanup(server.set_default_output, None)
        main_rec = self.recorder('moved-main', 'kiv_null.monitor')
        other_rec = self.recorder('moved-other', 'kiv_other.monitor')
        tone = subprocess.Popen(['wine', MAPPER_TONE, '3'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: tone.poll() is None and (tone.kill(), tone.wait(10)))
        self.assertEqual(b'playing', tone.stdout.readline().strip())
        played = time.monotonic()
        time.sleep(1.0)
        server.set_default_output(other[0])
        picked = time.monotonic() - played
        self.assertEqual(b'moved', tone.stdout.readline().strip())
        self.assertEqual(0, tone.wait(20))
        time.sleep(0.3)
        on_main, _ = main_rec.stop()
        on_other, _ = other_rec.stop()
        # A dropout of the sound driver of a few milliseconds can split the tone on either side.
        main_found, _ = soundcheck.merge_dropouts(soundcheck.tones(on_main))
        other_found, _ = soundcheck.merge_dropouts(soundcheck.tones(on_other), max_gap=0.15)
        print('main: %s; other: %s; the pick took %.2f s' % (summary(main_found), summary(other_found), picked))
        self.assertEqual([440], [round(t['freq'] / 10) * 10 for t in main_found], main_found)
        self.assertEqual([440], [round(t['freq'] / 10) * 10 for t in other_found], other_found)
        self.assertLess(main_found[0]['length'], picked + 0.5)
        # Where waveOut cannot tell how much of the buffer playing was heard, up to one buffer
        # (40 ms) comes again on the new output.
        self.assertAlmostEqual(3.0, main_found[0]['length'] + other_found[0]['length'] - 0.02, delta=0.05)


if __name__ == '__main__':
    kivtest.main()
