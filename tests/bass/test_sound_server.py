"""kiv.exe and its sound server: with none at all, Play says that the audio library could not
start and the player stays; when the server dies while a track plays and comes back, the track
still ends on time, the player goes on to the next one, and that one is heard on the new
server. The tests run PulseAudio servers of their own, so killing one touches no other test."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kivtest  # noqa: E402  (tests/e2e, on PYTHONPATH)
import soundcheck  # noqa: E402

IDM_PLAY = 258
INIT_FAILED = 'BASSの初期化に失敗しました - Kiv'
WM_COMMAND = 0x0111
BASS_DLL = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')


def notice_texts():
    """The texts of the visible tooltips, the player's notices among them."""
    _, out = kivtest.probe('tooltips')
    return [line.split(' text=', 1)[1] for line in out.splitlines() if ' text=' in line]


class PrivatePulse:
    """A PulseAudio server with one null sink on a socket in a folder of its own; start() may be
    called again after kill(), on the same socket."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix='kiv-pulse-')
        os.chmod(self.dir, 0o700)
        os.makedirs(os.path.join(self.dir, 'state'))
        with open(os.path.join(self.dir, 'client.conf'), 'w') as f:
            f.write('autospawn = no\n')
        self.server = 'unix:' + os.path.join(self.dir, 'native')
        self.process = None

    def env(self):
        return {'PULSE_SERVER': self.server, 'PULSE_CLIENTCONFIG': os.path.join(self.dir, 'client.conf')}

    def start(self):
        env = dict(os.environ, PULSE_RUNTIME_PATH=self.dir, PULSE_STATE_PATH=os.path.join(self.dir, 'state'),
                   XDG_RUNTIME_DIR=self.dir, HOME=self.dir, **self.env())
        self.log = open(os.path.join(self.dir, 'pulse.log'), 'ab')
        self.process = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--use-pid-file=no', '--exit-idle-time=-1', '--system=no',
             '--disallow-exit', '--disable-shm=yes',
             '--load=module-native-protocol-unix socket=%s auth-anonymous=1' % os.path.join(self.dir, 'native'),
             '--load=module-null-sink sink_name=kiv_null'],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        kivtest.wait_until('the private sound server', lambda: self.process.poll() is None and subprocess.run(
            ['pactl', 'info'], env=dict(os.environ, **self.env()), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0, timeout=20)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(10)
        self.process = None
        self.log.close()

    def close(self):
        if self.process:
            self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


class SoundServerTest(unittest.TestCase):
    def setUp(self):
        self.media = tempfile.mkdtemp(prefix='bass-restart-')
        self.pulse = PrivatePulse()
        self.saved = {k: os.environ.get(k) for k in self.pulse.env()}
        os.environ.update(self.pulse.env())

    def tearDown(self):
        for k, v in self.saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        self.pulse.close()
        shutil.rmtree(self.media, ignore_errors=True)

    def test_without_a_sound_server_play_says_the_library_could_not_start(self):
        tone = os.path.join(self.media, 'tone.wav')
        soundcheck.make_tone(tone, 440, 1.0, 'wav')
        # The library starts at the first track; the server named is never started.
        ini = b'[Kiv]\r\nPosition=0\r\n[Config]\r\nPlayMode=0\r\nInitType=2\r\n'
        with kivtest.Kiv('no-server', files={'profile.ini': ini, 'kiv.m3u': kivtest.playlist_bytes([tone])}) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            kivtest.wait_until('the notice', lambda: [t for t in notice_texts() if t == INIT_FAILED])
            self.assertTrue(kiv.running())
            kiv.probe('close')
            self.assertEqual(0, kiv.wait_exit())

    def test_after_the_sound_server_restarts_the_next_track_is_heard_on_the_new_one(self):
        first = os.path.join(self.media, 'first440.wav')
        second = os.path.join(self.media, 'second660.wav')
        soundcheck.make_tone(first, 440, 5.0, 'wav')
        soundcheck.make_tone(second, 660, 2.0, 'wav')
        ini = b'[Kiv]\r\nPosition=0\r\n[Config]\r\nPlayMode=1\r\nInitType=0\r\n'
        files = {'profile.ini': ini, 'kiv.m3u': kivtest.playlist_bytes([first, second])}
        self.pulse.start()
        record = os.path.join(kivtest.ARTIFACTS, 'sound-server-restart.raw')
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        with kivtest.Kiv('server-restart', files=files) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            played = time.monotonic()
            time.sleep(1.0)
            self.pulse.kill()
            time.sleep(0.5)
            self.pulse.start()
            rec = soundcheck.Recorder(record, source='kiv_null.monitor')
            rec.start()
            # The first track ends 5 s after Play (a new server takes a while to come up), the
            # second 2 s later.
            time.sleep(max(0.0, played + 7.6 - time.monotonic()))
            left, _ = rec.stop()
            self.assertTrue(kiv.running(), 'kiv.exe ended when its sound server went away')
            kiv.probe('close')
            self.assertEqual(0, kiv.wait_exit())
        found, _ = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        print('after the restart (recording from %.3f s after Play): %s' % (
            rec.started - played, ', '.join('%.0f Hz %.3f s at %.3f' % (t['freq'], t['length'], t['start'])
                                            for t in found)))
        second_heard = [t for t in found if abs(t['freq'] - 660) < 10]
        self.assertTrue(second_heard, 'the next track was not heard on the new server: %s' % found)
        # All of it: the track started afresh on the new server, none of it was timed away.
        self.assertAlmostEqual(2.0, second_heard[0]['length'], delta=0.1)
        # And when it was due: the first track's end was still timed while no server was there.
        started_at = rec.started + second_heard[0]['start'] - played
        self.assertAlmostEqual(5.0, started_at, delta=0.4)


if __name__ == '__main__':
    kivtest.main()
