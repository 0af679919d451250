"""The library's waveOut output lets go of the sound server while idle, as the audio client
output does: a small player of its own (tools/waveoutplayer.cpp) plays a tone through bass.dll on
the first waveOut device into the PulseAudio null sink, and the server's list of playing streams
shows the device open while the tone plays, gone a few seconds after it ended, and open again at
the next play, whose tone is heard in full."""
import os
import subprocess
import sys
import shutil
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import soundcheck  # noqa: E402

PLAYER = os.path.join(kivtest.BUILD_DIR, 'tests', 'waveout', 'waveoutplayer.exe')


def streams_of(pid):
    """The sound server's playing streams (sink inputs) of one process."""
    out = subprocess.run(['pactl', 'list', 'sink-inputs'], stdout=subprocess.PIPE, check=True,
                         timeout=30).stdout.decode('utf-8', 'replace')
    return [block for block in out.split('Sink Input #')[1:]
            if 'application.process.id = "%d"' % pid in block]


class WaveOutIdle(unittest.TestCase):
    def test_idle_device_lets_go_and_play_takes_it_up_again(self):
        self.assertTrue(os.path.isfile(PLAYER), PLAYER)
        media = tempfile.mkdtemp(prefix='waveout-')
        self.addCleanup(shutil.rmtree, media, True)
        tone = os.path.join(media, 'a440.wav')
        soundcheck.make_tone(tone, 440, 1.0, 'wav')
        player = subprocess.Popen(['wine', PLAYER, kivtest.windows_path(tone)], cwd=os.path.dirname(PLAYER),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def stop():
            if player.poll() is None:
                try:
                    player.stdin.write(b'quit\n')
                    player.stdin.close()
                    player.wait(15)
                except (OSError, subprocess.TimeoutExpired):
                    player.kill()
                    player.wait(10)
        self.addCleanup(stop)

        def command(line):
            player.stdin.write(line + b'\n')
            player.stdin.flush()
            return player.stdout.readline().strip()

        self.assertEqual(b'ready', player.stdout.readline().strip())
        record = os.path.join(kivtest.ARTIFACTS, 'sound-waveout-idle.raw')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        rec = soundcheck.Recorder(record)
        rec.start()
        self.addCleanup(rec.stop)
        self.assertEqual(b'playing', command(b'play'))
        played = time.monotonic()
        # The mixer thread writes the first buffer, and so opens the device, just after Play.
        kivtest.wait_until('the device open while the tone plays', lambda: len(streams_of(player.pid)) == 1,
                           timeout=5, interval=0.05)
        # The tone lasts a second; the library keeps the device three seconds more.
        kivtest.wait_until('the idle device to let go', lambda: not streams_of(player.pid), timeout=10,
                           interval=0.2)
        print('the device let go %.1f s after the tone ended' % (time.monotonic() - played - 1.0))
        time.sleep(1.0)
        self.assertEqual([], streams_of(player.pid), 'it stays closed while idle')
        mark = rec.now()
        self.assertEqual(b'playing', command(b'play'))
        kivtest.wait_until('the device open again', lambda: len(streams_of(player.pid)) == 1, timeout=5,
                           interval=0.05)
        time.sleep(1.6)
        left, _ = rec.stop()
        found, dropouts = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        print('waveout idle: %s' % ', '.join('%.0f Hz %.3f s at %.3f' % (t['freq'], t['length'], t['start'])
                                              for t in found))
        self.assertEqual(2, len(found), found)
        for t in found:
            self.assertAlmostEqual(440, t['freq'], delta=5)
            self.assertAlmostEqual(1.0, t['length'], delta=0.05)
        print('play after idle took %.0f ms' % ((found[1]['start'] - mark) * 1000))
        self.assertLess(found[1]['start'] - mark, 0.8)


if __name__ == '__main__':
    kivtest.main()
