"""kiv.exe and its sound server: with none at all, Play says that the audio library could not
start and the player stays; when the server dies while a track plays and comes back, the track
goes on on the new server once it is up, still ends on time, and the next one follows there;
when the user picks another default output while a track plays (Wine keeps that choice
in its registry, as its configuration tool writes it), the sound moves there at once, losing
nothing. The tests run PulseAudio servers of their own, so killing one touches no other test."""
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
ENDPOINTS = os.path.join(kivtest.BUILD_DIR, 'tests', 'bass', 'endpoints.exe')
WINE_DRIVER_KEY = r'HKCU\Software\Wine\Drivers\winepulse.drv'


def notice_texts():
    """The texts of the visible tooltips, the player's notices among them."""
    _, out = kivtest.probe('tooltips')
    return [line.split(' text=', 1)[1] for line in out.splitlines() if ' text=' in line]


class PrivatePulse:
    """A PulseAudio server with its null sinks (one by default) on a socket in a folder of its
    own; start() may be called again after kill(), on the same socket. With module given, the
    sinks are of that kind (module-pipe-sink: what the server plays goes into a FIFO)."""

    def __init__(self, sinks=(('kiv_null', None),), sink_args='', module='module-null-sink'):
        self.sinks = sinks
        self.sink_args = sink_args  # for every sink, e.g. 'rate=48000'
        self.module = module
        self.dir = tempfile.mkdtemp(prefix='kiv-pulse-')
        os.chmod(self.dir, 0o700)
        os.makedirs(os.path.join(self.dir, 'state'))
        with open(os.path.join(self.dir, 'client.conf'), 'w') as f:
            f.write('autospawn = no\n')
        self.server = 'unix:' + os.path.join(self.dir, 'native')
        self.process = None
        self.saved = None  # this process's own sound settings while use() holds them

    def use(self):
        """Points this process (and the programs it starts) at this server until close()."""
        self.saved = {k: os.environ.get(k) for k in self.env()}
        os.environ.update(self.env())

    def env(self):
        return {'PULSE_SERVER': self.server, 'PULSE_CLIENTCONFIG': os.path.join(self.dir, 'client.conf')}

    def start(self):
        env = dict(os.environ, PULSE_RUNTIME_PATH=self.dir, PULSE_STATE_PATH=os.path.join(self.dir, 'state'),
                   XDG_RUNTIME_DIR=self.dir, HOME=self.dir, **self.env())
        self.log = open(os.path.join(self.dir, 'pulse.log'), 'ab')
        # Killed with this process too (a test killed by its timeout runs no tearDown).
        self.process = subprocess.Popen(
            ['setpriv', '--pdeathsig', 'KILL', '--',
             'pulseaudio', '-n', '--daemonize=no', '--use-pid-file=no', '--exit-idle-time=-1', '--system=no',
             '--disallow-exit', '--disable-shm=yes',
             '--load=module-native-protocol-unix socket=%s auth-anonymous=1' % os.path.join(self.dir, 'native')] +
            ['--load=%s sink_name=%s%s%s' % (self.module, name, ' sink_properties=device.description=%s' % text
                                              if text else '', ' ' + self.sink_args if self.sink_args else '')
             for name, text in self.sinks],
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
        for k, v in (self.saved or {}).items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        self.saved = None
        shutil.rmtree(self.dir, ignore_errors=True)


def pipe_pulse(fifo, rate, sample_format='s16le'):
    """A private server, started and in use, whose one sink plays into the FIFO fifo: two
    channels of sample_format at rate, paced by the system clock as a sound card would be."""
    pulse = PrivatePulse(sinks=(('kiv_pipe', None),), module='module-pipe-sink',
                         sink_args='file=%s format=%s rate=%d channels=2 use_system_clock_for_timing=yes' % (
                             fifo, sample_format, rate))
    pulse.use()
    try:
        pulse.start()
    except BaseException:
        pulse.close()
        raise
    return pulse


class PipeSinkTest(unittest.TestCase):
    """Cases that each play into their own private server's pipe sink at soundcheck.RATE: the
    FIFO (self.fifo) lies in the class's media folder, which setUpClass makes as cls.media and
    which is removed after the class."""

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def setUp(self):
        self.fifo = os.path.join(self.media, 'played.fifo')
        self.pulse = pipe_pulse(self.fifo, soundcheck.RATE)

    def tearDown(self):
        self.pulse.close()


def set_default_output(endpoint):
    """What Wine's configuration tool does when the user picks an output (None: the server's own)."""
    if endpoint:
        args = ['add', WINE_DRIVER_KEY, '/v', 'DefaultOutput', '/d', endpoint, '/f']
    else:
        args = ['delete', WINE_DRIVER_KEY, '/v', 'DefaultOutput', '/f']
    subprocess.run(['wine', 'reg'] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def endpoints():
    """(id, name) of each output the system offers."""
    out = subprocess.run(['wine', ENDPOINTS], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60).stdout.decode('utf-8', 'replace')
    return [tuple(line.rstrip('\r').split('\t', 1)) for line in out.splitlines() if '\t' in line]


class SoundServerTest(unittest.TestCase):
    def setUp(self):
        self.media = tempfile.mkdtemp(prefix='bass-server-')
        self.pulse = PrivatePulse()
        self.pulse.use()

    def tearDown(self):
        self.pulse.close()
        shutil.rmtree(self.media, ignore_errors=True)

    def two_tracks(self, first_seconds, second_seconds):
        """Profile files for play mode 1 over a 440 Hz track and a 660 Hz one."""
        first = os.path.join(self.media, 'first440.wav')
        second = os.path.join(self.media, 'second660.wav')
        soundcheck.make_tone(first, 440, first_seconds, 'wav')
        soundcheck.make_tone(second, 660, second_seconds, 'wav')
        return kivtest.profile_files([first, second], play_mode=1)

    def test_without_a_sound_server_play_says_the_library_could_not_start(self):
        tone = os.path.join(self.media, 'tone.wav')
        soundcheck.make_tone(tone, 440, 1.0, 'wav')
        # The library starts at the first track; the server named is never started.
        with kivtest.Kiv('no-server', files=kivtest.profile_files([tone], init_type=2)) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            kivtest.wait_until('the notice', lambda: [t for t in notice_texts() if t == INIT_FAILED])
            self.assertTrue(kiv.running())
            kiv.probe('close')
            self.assertEqual(0, kiv.wait_exit())

    def test_another_default_output_picked_while_playing_takes_the_sound_at_once(self):
        # The first track is long enough for the pick to land inside it on a slow machine too.
        files = self.two_tracks(6.0, 1.5)
        self.pulse.sinks = (('kiv_null', 'KivMain'), ('kiv_other', 'KivOther'))
        self.pulse.start()
        other = [endpoint for endpoint, name in endpoints() if name == 'KivOther']
        self.assertEqual(1, len(other), endpoints())
        set_default_output(None)
        self.addCleanup(set_default_output, None)
        os.makedirs(kivtest.ARTIFACTS, exist_ok=True)
        main_rec = soundcheck.Recorder(os.path.join(kivtest.ARTIFACTS, 'sound-moved-main.raw'), source='kiv_null.monitor')
        other_rec = soundcheck.Recorder(os.path.join(kivtest.ARTIFACTS, 'sound-moved-other.raw'),
                                        source='kiv_other.monitor')
        with kivtest.Kiv('output-moved', files=files) as kiv:
            shutil.copy(BASS_DLL, kiv.folder)
            kiv.start()
            main_rec.start()
            other_rec.start()
            kiv.probe('post', WM_COMMAND, IDM_PLAY)
            played = time.monotonic()
            time.sleep(1.5)
            set_default_output(other[0])
            picked = time.monotonic()
            time.sleep(max(0.0, played + 8.3 - time.monotonic()))
            on_main, _ = main_rec.stop()
            on_other, _ = other_rec.stop()
        # A loaded machine's dropout of a few milliseconds splits a tone in two: one tone still.
        main_found, _ = soundcheck.merge_dropouts(soundcheck.tones(on_main), max_gap=0.15)
        other_found, _ = soundcheck.merge_dropouts(soundcheck.tones(on_other), max_gap=0.15)
        print('main: %s; other: %s; the pick took %.2f s' % (
            ', '.join('%.0f Hz %.3f s' % (t['freq'], t['length']) for t in main_found),
            ', '.join('%.0f Hz %.3f s' % (t['freq'], t['length']) for t in other_found), picked - played))
        # The track began on the first output and went on on the other from where it was.
        self.assertEqual([440], [round(t['freq'] / 10) * 10 for t in main_found], main_found)
        self.assertEqual([440, 660], [round(t['freq'] / 10) * 10 for t in other_found[:2]], other_found)
        self.assertLess(main_found[0]['length'], picked - played + 0.5)
        self.assertAlmostEqual(6.0, main_found[0]['length'] + other_found[0]['length'], delta=0.05)
        self.assertAlmostEqual(1.5, other_found[1]['length'], delta=0.05)

    def test_after_the_sound_server_restarts_the_track_goes_on_there_on_time(self):
        files = self.two_tracks(8.0, 2.0)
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
            # The first track ends 8 s after Play (a new server takes a few seconds to come up),
            # the second 2 s later.
            time.sleep(max(0.0, played + 10.6 - time.monotonic()))
            left, _ = rec.stop()
            self.assertTrue(kiv.running(), 'kiv.exe ended when its sound server went away')
            kiv.probe('close')
            self.assertEqual(0, kiv.wait_exit())
        found, _ = soundcheck.merge_dropouts(soundcheck.tones(left), max_gap=0.15)
        print('after the restart (recording from %.3f s after Play): %s' % (
            rec.started - played, ', '.join('%.0f Hz %.3f s at %.3f' % (t['freq'], t['length'], t['start'])
                                            for t in found)))
        # The first track is heard again on the new server, then the second, whole.
        self.assertEqual([440, 660], [round(t['freq'] / 10) * 10 for t in found[:2]], found)
        self.assertAlmostEqual(2.0, found[1]['length'], delta=0.1)
        # And when it was due: the first track was timed on while no server was there. It began
        # up to half a second after Play was posted (the probe starts under Wine first).
        started_at = rec.started + found[1]['start'] - played
        self.assertGreater(started_at, 7.9)
        self.assertLess(started_at, 8.6)


if __name__ == '__main__':
    kivtest.main()
