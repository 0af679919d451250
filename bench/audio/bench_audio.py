"""Audio library bench, in one run, side by side:
  - CPU time of kiv.exe with our bass.dll (under Wine) playing a 30 s MP3, against mpg123
    playing the same file natively to the same PulseAudio null sink (ratio; aim <= 2.0), and
    against the floor of Wine's sound driver: a program that only keeps the same audio client
    fed with silence for as long;
  - decode throughput of each format (seconds of audio per CPU second, decode_bench.exe);
  - the silent gap between consecutive tracks in play mode 1, measured in a recording;
  - the joins of a sine cut into parts of every kind (samples inserted or lost, largest step),
    with our bass.dll beside the one of the commit before gapless playback
    (KIV_BENCH_BASELINE_DLL, which run.sh builds in a temporary worktree), and the same for parts
    at 48 and 22.05 kHz (through the rate converter), FLAC and AAC parts (through Media
    Foundation), with how far the sine after each join comes late, to a fraction of a sample.
Run through bench/audio/run.sh, which sets up Wine, the display and the sound server."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ.get('KIV_SOURCE_DIR') or os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'e2e'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'bass'))
import kivtest  # noqa: E402
import soundcheck  # noqa: E402
from test_sound_server import PrivatePulse, pipe_pulse  # noqa: E402

WM_COMMAND, IDM_PLAY, IDM_PAUSE = 0x0111, 258, 259
TICKS = os.sysconf('SC_CLK_TCK')


def music(path, seconds, kind):
    """A 30 s piece with some spectral content: three detuned tones and a little noise."""
    wav = path if kind == 'wav' else path + '.src.wav'
    subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', '-b', '16', '-e', 'signed-integer', wav,
                    'synth', str(seconds), 'sine', '220', 'sine', '331', 'synth', str(seconds), 'pinknoise',
                    'mix', 'synth', str(seconds), 'sine', 'amod', '0.5', '60', 'gain', '-10'], check=True)
    if kind == 'mp3':
        subprocess.run(['lame', '--quiet', '-b', '192', wav, path], check=True)
    elif kind == 'ogg':
        subprocess.run(['oggenc', '--quiet', '-q', '6', '-o', path, wav], check=True)
    elif kind == 'wav48':
        subprocess.run(['sox', wav, '-r', '48000', path + '.48.wav'], check=True)
        os.replace(path + '.48.wav', path)
    if wav != path:
        os.remove(wav)


def cpu_of(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / float(TICKS)


def find_pid(comm):
    for name in os.listdir('/proc'):
        if name.isdigit():
            try:
                with open('/proc/%s/comm' % name) as f:
                    if f.read().strip() == comm:
                        return int(name)
            except OSError:
                pass
    return None


def thread_cpu(pid):
    """Per thread name of a process: (CPU seconds, times it went to sleep of its own accord)."""
    by_name = {}
    for tid in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/stat' % (pid, tid)) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            with open('/proc/%d/task/%s/comm' % (pid, tid)) as f:
                name = f.read().strip()
            with open('/proc/%d/task/%s/status' % (pid, tid)) as f:
                sleeps = int(re.search(r'^voluntary_ctxt_switches:\s*(\d+)', f.read(), re.M).group(1))
        except (OSError, AttributeError):
            continue
        cpu, count = by_name.get(name, (0.0, 0))
        by_name[name] = (cpu + (int(fields[11]) + int(fields[12])) / float(TICKS), count + sleeps)
    return by_name


def our_wineserver():
    """The wineserver of this prefix: it works in a folder named after the prefix's device and inode."""
    st = os.stat(os.environ['WINEPREFIX'])
    want = 'server-%x-%x' % (st.st_dev, st.st_ino)
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/comm' % name) as f:
                if not f.read().startswith('wineserver'):
                    continue
            if os.path.basename(os.readlink('/proc/%s/cwd' % name)) == want:
                return int(name)
        except OSError:
            pass
    return None


def start_player(kiv, dll):
    """kiv.exe started with the given bass.dll beside it: the pid of kiv.exe, the process wine
    was started as or, where that one handed over to another, the one of that name."""
    shutil.copy(dll, os.path.join(kiv.folder, 'bass.dll'))
    kiv.start()
    pid = kiv.process.pid
    with open('/proc/%d/comm' % pid) as f:
        if f.read().strip() != 'kiv.exe':
            pid = find_pid('kiv.exe')
    return pid


def kiv_cpu(mp3, seconds, idle=0, dll=None):
    """CPU seconds of the kiv.exe process (and of wineserver) while it plays the file to its end,
    the same split by thread name, and the CPU seconds of kiv.exe over idle seconds once the
    track has ended and the library has let go of the output."""
    files = kivtest.profile_files([mp3])
    with kivtest.Kiv('bench-cpu', files=files) as kiv:
        pid = start_player(kiv, dll or os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll'))
        server = our_wineserver()
        time.sleep(1.0)
        c0, s0, t0 = cpu_of(pid), cpu_of(server) if server else 0.0, thread_cpu(pid)
        kiv.probe('post', WM_COMMAND, IDM_PLAY)
        time.sleep(seconds + 0.5)
        c1, s1, t1 = cpu_of(pid), cpu_of(server) if server else 0.0, thread_cpu(pid)
        idle_cpu = None
        if idle:
            time.sleep(4.0)
            i0 = cpu_of(pid)
            time.sleep(idle)
            idle_cpu = cpu_of(pid) - i0
    threads = {name: (t1[name][0] - t0.get(name, (0.0, 0))[0], t1[name][1] - t0.get(name, (0.0, 0))[1])
               for name in t1}
    return c1 - c0, s1 - s0, threads, idle_cpu


def paused_cpu(path, dll, seconds=10, first=None):
    """CPU seconds of kiv.exe with the given bass.dll over the first seconds of a pause in the
    middle of a track, and the wake-ups per second of the library's mixer thread meanwhile. With
    first (a path and its length in ms), that track plays before it in play mode 1 and the pause
    comes 90 ms before its end, when the track is queued behind its last buffers."""
    tracks, mode, at = ([path], 0, 1500) if first is None else ([first[0], path], 1, first[1] - 90)
    files = kivtest.profile_files(tracks, play_mode=mode)
    with kivtest.Kiv('bench-paused', files=files) as kiv:
        pid = start_player(kiv, dll)
        kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, at, WM_COMMAND, IDM_PAUSE)
        time.sleep(0.2)
        c0, t0 = cpu_of(pid), thread_cpu(pid)
        time.sleep(seconds)
        c1, t1 = cpu_of(pid), thread_cpu(pid)
    mixer = t1.get('bass mixer', (0.0, 0))[1] - t0.get('bass mixer', (0.0, 0))[1]
    return c1 - c0, mixer / float(seconds)


def idle_player_cpu(dll, seconds=10):
    """CPU seconds of kiv.exe with the given bass.dll over seconds of doing nothing, the library
    loaded and initialised at start-up (InitType=0) and nothing played: what an idle player costs."""
    files = {'profile.ini': b'[Kiv]\r\nPosition=0\r\n[Config]\r\nPlayMode=0\r\nInitType=0\r\n',
             'kiv.m3u': b''}
    with kivtest.Kiv('bench-idle', files=files) as kiv:
        pid = start_player(kiv, dll)
        time.sleep(1.7)
        c0 = cpu_of(pid)
        time.sleep(seconds)
        return cpu_of(pid) - c0


def pause_against_idle(mp3, rounds, first=None):
    """The first 10 s of a pause in the middle of a track against 10 s of an idle player, side by
    side in alternating rounds, with this bass.dll and with the one before the pause faded out and
    let the device go (KIV_BENCH_PAUSE_DLL). With first (paused_cpu), the same for a pause in the
    last 200 ms of that track, with this bass.dll and with the one before such a pause faded out
    too (KIV_BENCH_TAIL_DLL), which held the stopped audio client for 30 s."""
    now = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
    dlls = [('now', now)]
    before = os.environ.get('KIV_BENCH_PAUSE_DLL')
    if before and os.path.isfile(before):
        dlls.insert(0, ('before', before))
    runs = [(name, dll, None) for name, dll in dlls]
    if first:
        runs.append(('now', now, first))
        held = os.environ.get('KIV_BENCH_TAIL_DLL')
        if held and os.path.isfile(held):
            runs.insert(len(dlls), ('before', held, first))
    for name, dll, tail in runs:
        idle, paused = [], []
        for _ in range(rounds):
            idle.append(idle_player_cpu(dll))
            paused.append(paused_cpu(mp3, dll, first=tail)[0])
        print('%-6s idle %.2f s %s   paused%s %.2f s %s   paused - idle %.2f s (aim <= 0.05)' % (
            name, median(idle), listed(idle), ' in the last 200 ms' if tail else '', median(paused), listed(paused),
            median(paused) - median(idle)))
    # What handing the endpoint its sound in short steps (so a cut needs no reset) costs while
    # playing: the 30 s MP3 with both libraries, and the mixer's wake-ups.
    if len(dlls) == 2:
        playing = {name: [] for name, _ in dlls}
        wakes = {name: [] for name, _ in dlls}
        for _ in range(rounds):
            for name, dll in dlls:
                cpu, _, threads, _ = kiv_cpu(mp3, 30, dll=dll)
                playing[name].append(cpu)
                wakes[name].append(threads.get('bass mixer', (0.0, 0))[1] / 30.0)
        for name, _ in dlls:
            print('%-6s playing the 30 s MP3 %.2f s %s, mixer %.0f wake-ups/s' % (
                name, median(playing[name]), listed(playing[name]), median(wakes[name])))


def float_path_cpu(mp3, rounds):
    """CPU seconds of kiv.exe playing the 30 s MP3 with our bass.dll (float to the device) and with
    the library before float output (16 bits, KIV_BENCH_16BIT_DLL), and of mpg123, to a null sink
    of 32-bit float at 44.1 and at 48 kHz of a sound server of our own; medians of alternating
    rounds."""
    now = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
    sixteen = os.environ.get('KIV_BENCH_16BIT_DLL')
    if sixteen and not os.path.isfile(sixteen):
        sixteen = None
    print('%-8s %22s %22s %22s   ratios float/16-bit, float/mpg123' % ('sink', 'mpg123', 'kiv float',
                                                                        'kiv 16-bit'))
    for rate in (44100, 48000):
        pulse = PrivatePulse(sinks=(('kiv_null', None),), sink_args='rate=%d format=float32le' % rate)
        pulse.use()
        pulse.start()
        runs = {'mpg': [], 'float': [], '16': []}
        try:
            for _ in range(rounds):
                runs['mpg'].append(mpg123_cpu(mp3))
                runs['float'].append(kiv_cpu(mp3, 30, dll=now)[0])
                if sixteen:
                    runs['16'].append(kiv_cpu(mp3, 30, dll=sixteen)[0])
        finally:
            pulse.close()
        mpg, flt = median(runs['mpg']), median(runs['float'])
        six = median(runs['16']) if runs['16'] else None
        print('%-8s %6.2f s %-14s %6.2f s %-14s %s   %s, %.2f' % (
            '%.1f kHz' % (rate / 1000.0), mpg, listed(runs['mpg']), flt, listed(runs['float']),
            ('%6.2f s %-14s' % (six, listed(runs['16']))) if six is not None else '%22s' % '-',
            '%.2f' % (flt / six) if six else '-', flt / mpg if mpg else 0.0))


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if len(ordered) % 2 else (ordered[len(ordered) // 2 - 1] +
                                                                ordered[len(ordered) // 2]) / 2.0


def listed(values):
    return '(' + ', '.join('%.2f' % v for v in values) + ')'


def mpg123_cpu(mp3):
    sink = os.environ.get('KIV_PULSE_SINK', 'kiv_null')
    p = subprocess.Popen(['mpg123', '-q', '-o', 'pulse', '-a', sink, mp3])
    _, _, usage = os.wait4(p.pid, 0)
    return usage.ru_utime + usage.ru_stime


def driver_floor_cpu(seconds):
    exe = os.path.join(kivtest.BUILD_DIR, 'bench', 'audio', 'driver_floor.exe')
    out = subprocess.run(['wine', exe, str(seconds)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=seconds + 60).stdout.decode()
    m = re.search(r'driver floor: ([0-9.]+) CPU s', out)
    return float(m.group(1)) if m else None


def decode_bench(files):
    """What decode_bench.exe prints for the files: a line for each."""
    exe = os.path.join(kivtest.BUILD_DIR, 'bench', 'audio', 'decode_bench.exe')
    return subprocess.run(['wine', exe] + [kivtest.windows_path(f) for f in files], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=300).stdout.decode().splitlines()


def decode_throughput(files):
    rates = {}
    for line in decode_bench(files):
        m = re.search(r'([^\\]+): .* ([0-9]+) s of audio per CPU second, open ([0-9.]+) ms', line)
        if m:
            rates[m.group(1)] = (int(m.group(2)), float(m.group(3)))
    return rates


def track_gaps(media):
    tracks = []
    for i, (freq, kind) in enumerate([(440, 'wav'), (660, 'mp3'), (880, 'ogg'), (550, 'wav'), (770, 'mp3'),
                                      (990, 'ogg'), (330, 'wav')]):
        path = os.path.join(media, 'gap%d.%s' % (i, kind))
        soundcheck.make_tone(path, freq, 0.6, kind)
        tracks.append(path)
    files = kivtest.profile_files(tracks, play_mode=1)
    raw = os.path.join(media, 'gaps.raw')
    with kivtest.Kiv('bench-gap', files=files) as kiv:
        shutil.copy(os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll'), kiv.folder)
        kiv.start()
        rec = soundcheck.Recorder(raw)
        rec.start()
        time.sleep(0.3)
        kiv.probe('post', WM_COMMAND, IDM_PLAY)
        time.sleep(0.6 * len(tracks) + 0.4)
        left, _ = rec.stop()
    found, dropouts = soundcheck.merge_dropouts(soundcheck.tones(left))
    found = found[:len(tracks)]
    return [g * 1000 for g in soundcheck.gaps(found)], found, dropouts


JOIN_KINDS = ['wav', 'wav', 'wav', 'mp3', 'mp3', 'mp3', 'ogg', 'ogg', 'ogg', 'wav', 'ogg', 'mp3', 'wav']
JOIN_LENGTHS = [15437, 16001, 14999, 15555, 16333, 15013, 14777, 15900, 16111, 15321, 14901, 16203, 15611]


def played_from_the_start(name, files, dll, seconds, raw):
    """kiv.exe with the given profile files and bass.dll plays from the first track for seconds;
    the left channel of the recording from the null sink."""
    with kivtest.Kiv(name, files=files) as kiv:
        shutil.copy(dll, os.path.join(kiv.folder, 'bass.dll'))
        kiv.start()
        rec = soundcheck.Recorder(raw)
        rec.start()
        time.sleep(0.3)
        kiv.probe('post', WM_COMMAND, IDM_PLAY)
        time.sleep(seconds)
        left, _ = rec.stop()
    return left


def join_figures(paths, ref, dll):
    """Plays the parts in play mode 1 with the given bass.dll and compares the recording with the
    uncut sine: per join, the samples inserted (negative: lost) and the largest step."""
    files = kivtest.profile_files(paths, play_mode=1)
    left = played_from_the_start('bench-joins', files, dll, sum(JOIN_LENGTHS) / 44100.0 + 1.5,
                                 os.path.join(os.path.dirname(paths[0]), 'joins.raw'))
    _, found = soundcheck.joins(left, ref, JOIN_LENGTHS)
    return found


# Parts of one 440 Hz sine (frames, rate, kind) played to the 44.1 kHz sink: through the rate
# converter, through Media Foundation (FLAC exact, AAC in MP4 as the system trims it) and between
# those and the library's own formats. Each list starts with a long part the system decodes: the
# next track is opened once the first one's start is heard, and the system's decoders are slow
# to open the first time in a process.
FORMAT_JOINS = [
    ('rates', [(52807, 48000, 'flac'), (15997, 48000, 'wav'), (13313, 48000, 'wav'), (12007, 48000, 'flac'),
               (7717, 22050, 'wav'), (8111, 22050, 'wav'), (15013, 48000, 'wav'), (13781, 44100, 'wav'),
               (14999, 48000, 'wav')]),
    ('flac', [(52931, 44100, 'flac'), (16001, 44100, 'flac'), (14999, 44100, 'wav'), (15555, 44100, 'flac'),
              (16333, 44100, 'mp3'), (15013, 44100, 'flac'), (14777, 44100, 'ogg'), (15900, 44100, 'flac')]),
    ('m4a', [(52931, 44100, 'm4a'), (16001, 44100, 'wav'), (14999, 44100, 'm4a'), (15555, 44100, 'm4a'),
             (16333, 44100, 'wav')]),
]


def format_join_figures(paths, starts, amp, dll):
    """Plays the parts in play mode 1 with the given bass.dll; per join, the samples inserted
    (negative: lost), how late the sine after the join is against the one before (fractional,
    modulo its period) and the largest step."""
    files = kivtest.profile_files(paths, play_mode=1, AllowExt='.mp3;.ogg;.wav;.wma;.flac;.m4a;')
    left = played_from_the_start('bench-format-joins', files, dll, starts[-1] + 1.5,
                                 os.path.join(os.path.dirname(paths[0]), 'format-joins.raw'))
    ref = soundcheck.ideal_sine(440, amp, starts[-1])
    _, found = soundcheck.joins(left, ref, soundcheck.join_samples(starts))
    _, lags = soundcheck.sine_lags(left, 440, starts)
    for i, j in enumerate(found):
        j['late'] = lags[i + 1] - lags[i] if i + 1 < len(lags) and lags[i] is not None and lags[i + 1] is not None \
            else float('nan')
    return found


def decoded_frames(files):
    """Frames each file decodes to through the library's decoders (decode_bench.exe)."""
    frames = {}
    for line in decode_bench(files):
        m = re.search(r'([^\\:]+): .*, ([0-9]+) frames', line)
        if m:
            frames[m.group(1)] = int(m.group(2))
    return frames


def print_format_joins(media, baseline):
    now_dll = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
    for name, parts in FORMAT_JOINS:
        paths, starts, amp = soundcheck.sine_parts(media, 440, parts, name='fj-' + name)
        after = format_join_figures(paths, starts, amp, now_dll)
        before = format_join_figures(paths, starts, amp, baseline) if baseline else []
        print('%-22s %30s   %30s' % ('', 'before: inserted   late   step', 'now: inserted   late   step'))

        def cell(found, i):
            if i >= len(found):
                return '%30s' % '-'
            return '%14d %+7.3f %7.4f' % (found[i]['inserted'], found[i]['late'], found[i]['step'])
        for i in range(len(parts) - 1):
            pair = '%s %g -> %s %g' % (parts[i][2], parts[i][1] / 1000.0, parts[i + 1][2], parts[i + 1][1] / 1000.0)
            print('%-22s %30s   %30s' % (pair, cell(before, i), cell(after, i)))
        for label, found in (('before', before), ('now', after)):
            if not found:
                continue
            close = [j for j in found if abs(j['inserted']) <= 1 and abs(j['late']) < 1]
            drift = ', the last part %+.3f samples late' % sum(j['late'] for j in found) if len(close) == len(found) \
                else ''
            print('%s: %d of %d joins within one sample%s; largest step %.4f' % (
                label, len(close), len(found), drift, max(j['step'] for j in found)))
        # A pure sine tells a shift only modulo its period (100.2 samples): the lengths say it whole.
        coded = [(path, frames) for path, (frames, _, kind) in zip(paths, parts) if kind in soundcheck.FFMPEG_CODECS]
        if coded:
            got = decoded_frames([path for path, _ in coded])
            print('through Media Foundation, the parts decode to: ' + ', '.join(
                '%s of %d frames' % (got.get(os.path.basename(path), '?'), frames) for path, frames in coded))


def resume_figures(path, ref, dll, pauses=(1.0, 1.7)):
    """Pause and Play in the middle of a two-tone WAV with the given bass.dll: for each pause, the
    samples the resumed sound skipped (negative: played again), against the last sample heard.
    Heard is what a sound server of our own plays into a pipe: a null sink's monitor takes back
    more or less than was mixed ahead when a stream pauses, so it is no witness here."""
    errors = []
    folder = tempfile.mkdtemp(prefix='bench-pause-')
    fifo = os.path.join(folder, 'played.fifo')
    pulse = None
    try:
        pulse = pipe_pulse(fifo, 44100)
        for at in pauses:
            with kivtest.Kiv('bench-pause', files=kivtest.profile_files([path])) as kiv:
                shutil.copy(dll, os.path.join(kiv.folder, 'bass.dll'))
                kiv.start()
                rec = soundcheck.FifoRecorder(fifo)
                rec.start()
                time.sleep(0.3)
                kiv.probe('posttwo', WM_COMMAND, IDM_PLAY, int(at * 1000), WM_COMMAND, IDM_PAUSE)
                time.sleep(0.6)
                kiv.probe('post', WM_COMMAND, IDM_PLAY)
                time.sleep(4.0 - at + 0.5)
                left = rec.stop()
            # Against the last sample of the fade-out where the pause fades (the ramps fitted to the
            # recording), else against the last sample heard.
            cut = soundcheck.pause_splice(left, ref)
            faded = cut is not None and max(cut['fall_error'], cut['rise_error']) < 3.0 / 32768
            errors.append(cut['skipped'] if faded else soundcheck.resume_error(left, ref))
    finally:
        if pulse:
            pulse.close()
        shutil.rmtree(folder, ignore_errors=True)
    return errors


def main():
    kivtest.require_environment()
    media = tempfile.mkdtemp(prefix='bench-audio-')
    try:
        mp3 = os.path.join(media, 'piece.mp3')
        music(mp3, 30, 'mp3')
        decode_files = []
        for kind in ('wav', 'wav48', 'mp3', 'ogg'):
            path = os.path.join(media, 'decode-%s.%s' % (kind, 'wav' if kind.startswith('wav') else kind))
            music(path, 30, kind)
            decode_files.append(path)

        rounds = int(os.environ.get('KIV_BENCH_ROUNDS', '3'))
        if os.environ.get('KIV_BENCH_ONLY') == 'pause':
            print('== kiv.exe paused in the middle of a track, and in the last 200 ms of a 1.2 s one, against an '
                  'idle one: CPU over 10 s (median of %d alternating rounds)' % rounds)
            short = os.path.join(media, 'short.wav')
            music(short, 1.2, 'wav')
            pause_against_idle(mp3, rounds, (short, 1200))
            return
        print('== CPU time to play the 30 s MP3 to a float32 null sink at 44.1 and 48 kHz: float to the device '
              'against 16 bits and against mpg123 (median of %d alternating rounds)' % rounds)
        float_path_cpu(mp3, rounds)
        if os.environ.get('KIV_BENCH_ONLY') == 'float':
            return
        print('== CPU time to play a 30 s MP3 (192 kbit/s) to the null sink (median of %d alternating rounds)' % rounds)
        runs = {'mpg': [], 'kiv': [], 'server': [], 'floor': []}
        thread_sums = {}
        idle_seconds, idle_cpu = 10, None
        for round_number in range(rounds):
            runs['mpg'].append(mpg123_cpu(mp3))
            kiv, server, threads, idle = kiv_cpu(mp3, 30, idle_seconds if round_number == 0 else 0)
            if idle is not None:
                idle_cpu = idle
            runs['kiv'].append(kiv)
            runs['server'].append(server)
            for name, (cpu, sleeps) in threads.items():
                had = thread_sums.get(name, (0.0, 0))
                thread_sums[name] = (had[0] + cpu, had[1] + sleeps)
            floor = driver_floor_cpu(30)
            if floor is not None:
                runs['floor'].append(floor)
        mpg, kiv, server = median(runs['mpg']), median(runs['kiv']), median(runs['server'])
        wakeups = {name: sleeps / rounds / 30.0 for name, (_, sleeps) in thread_sums.items()}
        threads = {name: cpu / rounds for name, (cpu, _) in thread_sums.items()}

        def ratio(a, b):
            return a / b if b else 0.0
        print('mpg123 (native)            %6.2f s   %s' % (mpg, listed(runs['mpg'])))
        print('kiv.exe + bass.dll (Wine)  %6.2f s   %s   ratio %.2f (aim <= 2.0)' % (
            kiv, listed(runs['kiv']), ratio(kiv, mpg)))
        if runs['floor']:
            floor = median(runs['floor'])
            print('Wine driver floor          %6.2f s   %s   ratio %.2f: silence through the same audio client' % (
                floor, listed(runs['floor']), ratio(floor, mpg)))
            print('  kiv.exe above the floor  %6.2f s   ratio %.2f to mpg123; kiv.exe to the floor %.2f' % (
                kiv - floor, ratio(kiv - floor, mpg), ratio(kiv, floor)))
        print('  wineserver meanwhile     %6.2f s   ratio with it %.2f' % (server, ratio(kiv + server, mpg)))
        print('  threads of kiv.exe, mean of the rounds:')
        for name, cpu in sorted(threads.items(), key=lambda item: -item[1]):
            if cpu >= 0.005:
                print('  thread %-18s %6.2f s   %5.0f wake-ups/s' % (name, cpu, wakeups[name]))
        wine_driver = sum(cpu for name, cpu in threads.items() if name.startswith('winepulse'))
        ours = threads.get('bass mixer', 0.0) + threads.get('bass syncs', 0.0) + threads.get('bass decoder', 0.0)
        print('  Wine\'s sound driver threads %.2f s; the library\'s own threads %.2f s, ratio %.2f to mpg123' % (
            wine_driver, ours, ratio(ours, mpg)))
        if idle_cpu is not None:
            print('kiv.exe idle after the track %6.2f s over %d s' % (idle_cpu, idle_seconds))

        print('== Decode throughput (seconds of audio per CPU second, under Wine) and time to open')
        for name, (rate, open_ms) in decode_throughput(decode_files).items():
            print('%-22s %8d   open %6.2f ms' % (name, rate, open_ms))

        print('== Joins of a 440 Hz sine cut into %d parts, play mode 1 (from the recording; the sine\'s own '
              'largest step 0.0315)' % len(JOIN_KINDS))
        paths, ref = soundcheck.cut_sine(media, 440, JOIN_LENGTHS, JOIN_KINDS, name='join')
        baseline = os.environ.get('KIV_BENCH_BASELINE_DLL')
        after = join_figures(paths, ref, os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll'))
        before = join_figures(paths, ref, baseline) if baseline and os.path.isfile(baseline) else []
        print('%-12s %24s   %24s' % ('', 'before: inserted  step', 'now: inserted  step'))
        for i in range(len(JOIN_KINDS) - 1):
            pair = '%s -> %s' % (JOIN_KINDS[i], JOIN_KINDS[i + 1])
            b = ('%14d  %8.4f' % (before[i]['inserted'], before[i]['step'])) if i < len(before) else '%24s' % '-'
            a = ('%14d  %8.4f' % (after[i]['inserted'], after[i]['step'])) if i < len(after) else '%24s' % '-'
            print('%-12s %24s   %24s' % (pair, b, a))
        if after:
            print('now: %d of %d joins exact; largest step %.4f' % (
                sum(1 for j in after if j['inserted'] == 0), len(after), max(j['step'] for j in after)))

        print('== Joins across rates (48 and 22.05 kHz parts to the 44.1 kHz sink) and through Media Foundation '
              '(samples inserted, how many samples late the sine goes on, modulo its period of 100.2, largest step; the '
              'sine\'s own 0.0314)')
        print_format_joins(media, baseline if baseline and os.path.isfile(baseline) else None)

        print('== Pause, then Play: samples skipped on resuming (negative: played again), pauses at 1.0 and 1.7 s, '
              'heard through a pipe sink')
        two = os.path.join(media, 'two-tone.wav')
        ref2 = soundcheck.two_tone(two, 4.0)
        if baseline and os.path.isfile(baseline):
            print('before: %s' % resume_figures(two, ref2, baseline))
        print('now:    %s' % resume_figures(two, ref2, os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')))

        print('== kiv.exe paused in the middle of a track: CPU over the first 10 s of the pause, and the '
              'library\'s mixer wake-ups per second meanwhile')
        if baseline and os.path.isfile(baseline):
            print('before: %.2f s, mixer %.1f wake-ups/s' % paused_cpu(mp3, baseline))
        print('now:    %.2f s, mixer %.1f wake-ups/s' % paused_cpu(mp3, os.path.join(kivtest.BUILD_DIR, 'bin',
                                                                                   'bass.dll')))
        print('== kiv.exe paused in the middle of a track against an idle one: CPU over 10 s (median of %d '
              'alternating rounds)' % rounds)
        pause_against_idle(mp3, rounds)

        print('== Gap between consecutive tracks, play mode 1 (from the recording)')
        gaps, found, dropouts = track_gaps(media)
        if dropouts:
            print('(%d short dropout(s) of the sound driver inside tracks)' % dropouts)
        print('tones: ' + ', '.join('%.0f Hz %.3f s' % (t['freq'], t['length']) for t in found))
        if gaps:
            print('gaps ms: %s   mean %.1f   max %.1f (aim < 20)' % (
                ', '.join('%.1f' % g for g in gaps), sum(gaps) / len(gaps), max(gaps)))
    finally:
        shutil.rmtree(media, ignore_errors=True)


if __name__ == '__main__':
    main()
