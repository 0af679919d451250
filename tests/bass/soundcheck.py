"""Sound analysis for the audio library's end-to-end test and bench: recordings from the
PulseAudio null sink (raw s16le stereo) cut into tones and silences, with pitch and level.
Pure Python, so it needs nothing beyond the standard library."""
import array
import math
import os
import select
import subprocess
import threading
import time
import wave

RATE = 44100


# ffmpeg's encoders for the formats the system decodes.
FFMPEG_CODECS = {'flac': ['-c:a', 'flac'], 'm4a': ['-c:a', 'aac', '-b:a', '160k'],
                 'opus': ['-c:a', 'libopus', '-b:a', '128k']}


def make_tone(path, freq, seconds, kind, gain_db=-6, sweep_to=None, bits=16):
    """A stereo 44.1 kHz tone of 16 (or bits) bits as WAV, MP3 (lame), Ogg Vorbis (oggenc), or
    FLAC, AAC in MP4 or Ogg Opus (ffmpeg)."""
    wav = path if kind == 'wav' else path + '.src.wav'
    synth = '%g' % freq if sweep_to is None else '%g:%g' % (freq, sweep_to)
    subprocess.run(['sox', '-q', '-n', '-r', str(RATE), '-c', '2', '-b', str(bits), '-e', 'signed-integer', wav,
                    'synth', '%g' % seconds, 'sine', synth, 'gain', str(gain_db)], check=True)
    if kind == 'mp3':
        subprocess.run(['lame', '--quiet', '-b', '192', wav, path], check=True)
    elif kind == 'ogg':
        subprocess.run(['oggenc', '--quiet', '-q', '6', '-o', path, wav], check=True)
    elif kind in FFMPEG_CODECS:
        subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-loglevel', 'error', '-y', '-i', wav] +
                       FFMPEG_CODECS[kind] + [path], check=True)
    if wav != path:
        os.remove(wav)


class Recorder:
    """parec on the null sink's monitor, into a raw file, from start() to stop()."""

    def __init__(self, path, source=None, rate=RATE):
        self.path = path
        self.rate = rate
        self.source = source or os.environ.get('KIV_PULSE_MONITOR', 'kiv_null.monitor')
        self.process = None
        self.started = None

    def start(self):
        self.out = open(self.path, 'wb')
        self.process = subprocess.Popen(['parec', '-d', self.source, '--format=s16le', '--rate=%d' % self.rate,
                                         '--channels=2', '--latency-msec=20'], stdout=self.out)
        # The recording's time line starts about now; wait until bytes flow.
        deadline = time.monotonic() + 10
        while os.path.getsize(self.path) == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.started = time.monotonic() - os.path.getsize(self.path) / (4.0 * self.rate)

    def now(self):
        """Seconds into the recording at this moment (approximately)."""
        return time.monotonic() - self.started

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(10)
            self.process = None
            self.out.close()
        return load(self.path)


class FifoRecorder:
    """What a pipe sink plays, read from its FIFO on a thread of its own, from start() to stop()."""

    def __init__(self, path):
        self.path = path
        self.data = bytearray()
        self.running = False

    def start(self):
        self.fifo = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        # What the pipe held already (up to its size, from before) is not this recording's.
        while select.select([self.fifo], [], [], 0)[0] and os.read(self.fifo, 65536):
            pass
        self.running = True
        self.thread = threading.Thread(target=self.read)
        self.thread.start()

    def read(self):
        while self.running:
            ready, _, _ = select.select([self.fifo], [], [], 0.1)
            if ready:
                chunk = os.read(self.fifo, 65536)
                self.data += chunk

    def stop(self):
        self.running = False
        self.thread.join(10)
        os.close(self.fifo)
        data = array.array('h')
        data.frombytes(bytes(self.data[: len(self.data) // 4 * 4]))
        return [v / 32768.0 for v in data[0::2]]


def load_wav(path):
    """Left and right channels of a 16-bit stereo WAV with the plain 44-byte header sox writes."""
    data = array.array('h')
    with open(path, 'rb') as f:
        f.seek(44)
        data.frombytes(f.read())
    return [v / 32768.0 for v in data[0::2]], [v / 32768.0 for v in data[1::2]]


def load(path):
    """Left and right channels as lists of floats in [-1, 1]."""
    data = array.array('h')
    with open(path, 'rb') as f:
        data.frombytes(f.read()[: (os.path.getsize(path) // 4) * 4])
    left = [v / 32768.0 for v in data[0::2]]
    right = [v / 32768.0 for v in data[1::2]]
    return left, right


def sound_runs(samples, threshold=0.01, min_silence=0.004):
    """(start, end) sample ranges where sound is: silences shorter than min_silence seconds
    (a sine's own zero crossings) do not split a run."""
    runs = []
    quiet_needed = int(min_silence * RATE)
    start = None
    last_loud = None
    for i, v in enumerate(samples):
        if v > threshold or v < -threshold:
            if start is None:
                start = i
            elif i - last_loud > quiet_needed:
                runs.append((start, last_loud + 1))
                start = i
            last_loud = i
    if start is not None:
        runs.append((start, last_loud + 1))
    return runs


def frequency(samples, start, end):
    """Pitch of samples[start:end] from its rising crossings, with hysteresis."""
    crossings, first, last, low = 0, None, None, False
    for i in range(start, end):
        v = samples[i]
        if v < -0.02:
            low = True
        elif low and v > 0.02:
            low = False
            crossings += 1
            if first is None:
                first = i
            last = i
    if crossings < 2:
        return 0.0
    return (crossings - 1) * RATE / float(last - first)


def rms(samples, start, end):
    n = max(end - start, 1)
    return (sum(v * v for v in samples[start:end]) / n) ** 0.5


def pitch_segments(samples, a, b, tolerance=0.06):
    """Splits samples[a:b] where the pitch changes (two tones back to back without silence),
    from the spacing of rising crossings: (start, end) sample ranges."""
    crossings, low = [], False
    for i in range(a, b):
        v = samples[i]
        if v < -0.02:
            low = True
        elif low and v > 0.02:
            low = False
            crossings.append(i)
    if len(crossings) < 4:
        return [(a, b)]
    cuts, seg_start, total, count = [], 0, 0.0, 0
    for k in range(1, len(crossings)):
        period = crossings[k] - crossings[k - 1]
        if count >= 3 and abs(period - total / count) > tolerance * total / count:
            # Confirm with the next period, so one odd crossing does not cut a tone in two.
            nxt = crossings[k + 1] - crossings[k] if k + 1 < len(crossings) else period
            if abs(nxt - total / count) > tolerance * total / count:
                cuts.append(crossings[k - 1])
                total, count = 0.0, 0
                continue
        total += period
        count += 1
    bounds = [a] + cuts + [b]
    return [(bounds[i], bounds[i + 1]) for i in range(len(bounds) - 1)]


def tones(samples, min_length=0.05, split_pitch=True):
    """The tones of a recording: list of dicts with start, end, length (seconds), freq and rms,
    measured inside the tone away from its edges. Tones split at silences of 1 ms or more and,
    unless split_pitch is false (a sweep), at changes of pitch."""
    found = []
    for run in sound_runs(samples, min_silence=0.001):
        for a, b in (pitch_segments(samples, *run) if split_pitch else [run]):
            if b - a < min_length * RATE:
                continue
            margin = min(int(0.02 * RATE), (b - a) // 4)
            found.append({'start': a / float(RATE), 'end': b / float(RATE), 'length': (b - a) / float(RATE),
                          'freq': frequency(samples, a + margin, b - margin),
                          'rms': rms(samples, a + margin, b - margin)})
    return found


def merge_dropouts(found, max_gap=0.03, split_pitch=True):
    """Joins pieces of one tone that a short dropout split (Wine's sound driver runs with about
    10 ms of buffering and can miss a beat on a busy machine): returns the tones and the
    number of dropouts joined. Pieces of different pitch stay apart when split_pitch is set."""
    merged, dropouts = [], 0
    for t in found:
        if merged:
            prev = merged[-1]
            same = not split_pitch or abs(prev['freq'] - t['freq']) < 0.03 * max(prev['freq'], 1.0)
            if t['start'] - prev['end'] < max_gap and same:
                total = prev['length'] + t['length']
                prev['rms'] = ((prev['rms'] ** 2 * prev['length'] + t['rms'] ** 2 * t['length']) / total) ** 0.5
                prev['freq'] = (prev['freq'] * prev['length'] + t['freq'] * t['length']) / total
                prev['end'] = t['end']
                prev['length'] = prev['end'] - prev['start']
                dropouts += 1
                continue
        merged.append(dict(t))
    return merged, dropouts


def gaps(found):
    """Silent time between consecutive tones, in seconds."""
    return [found[i + 1]['start'] - found[i]['end'] for i in range(len(found) - 1)]


# Gapless joins: one signal cut into parts at given samples, each part its own file, and the
# recording of the parts played in a row compared with the uncut signal.

ENCODE = {
    'wav': None,
    'mp3': ['lame', '--quiet', '-b', '320'],
    'ogg': ['oggenc', '--quiet', '-q', '8', '-o'],
}


def cut_sine(folder, freq, lengths, kinds, name='part'):
    """A stereo 44.1 kHz sine of sum(lengths) frames (-6 dB), cut into parts of those lengths and
    each written in its kind (wav, mp3, ogg). Returns (paths, the uncut left channel)."""
    total = sum(lengths)
    whole = os.path.join(folder, '%s-whole.wav' % name)
    subprocess.run(['sox', '-q', '-r', str(RATE), '-n', '-r', str(RATE), '-c', '2', '-b', '16', '-e',
                    'signed-integer', whole, 'synth', '%ds' % total, 'sine', '%g' % freq, 'gain', '-6'],
                   check=True)
    paths, at = [], 0
    for i, (length, kind) in enumerate(zip(lengths, kinds)):
        piece = os.path.join(folder, '%s%02d.wav' % (name, i))
        subprocess.run(['sox', whole, piece, 'trim', '%ds' % at, '%ds' % length], check=True)
        path = piece if kind == 'wav' else os.path.join(folder, '%s%02d.%s' % (name, i, kind))
        if kind == 'mp3':
            subprocess.run(ENCODE['mp3'] + [piece, path], check=True)
        elif kind == 'ogg':
            subprocess.run(ENCODE['ogg'] + [path, piece], check=True)
        if path != piece:
            os.remove(piece)
        paths.append(path)
        at += length
    with open(whole, 'rb') as f:
        f.seek(44)
        data = array.array('h')
        data.frombytes(f.read(total * 4))
    os.remove(whole)
    return paths, [v / 32768.0 for v in data[0::2]]


def _error(rec, ref, r0, s0, n):
    if r0 < 0 or r0 + n > len(rec) or s0 < 0 or s0 + n > len(ref):
        return 1e9
    return sum((rec[r0 + i] - ref[s0 + i]) ** 2 for i in range(0, n, 2)) / (n // 2)


def _best_lag(rec, ref, r0, s0, n, span):
    return min(range(-span, span + 1), key=lambda lag: _error(rec, ref, r0 + lag, s0, n))


def cut_dropouts(rec, ref, lengths, near=400, shortest=3):
    """The recording of ref's parts in a row with each run of digital silence inside a part cut
    out, and those runs, as (sample of the recording, length). On a loaded machine the sound
    server now and then plays a few milliseconds of silence before the stream's next samples
    (Wine's sound driver keeps only 25 ms there), which inserts nothing else: cut out, the
    signal lines up again. A sine never has such a run; one within near samples of a join is the
    join's own and stays."""
    first = next((i for i, v in enumerate(rec) if abs(v) > 0.05), None)
    ref_first = next((i for i, v in enumerate(ref) if abs(v) > 0.05), None)
    if first is None or ref_first is None:
        return rec, []
    offset = first - ref_first
    ends, at = [], 0
    for length in lengths[:-1]:
        at += length
        ends.append(at)
    last = max(i for i, v in enumerate(rec) if v != 0.0)
    out, cut, removed, m = [], [], 0, 0
    while m < len(rec):
        if rec[m] != 0.0 or m < first or m > last:
            out.append(rec[m])
            m += 1
            continue
        end = m
        while end < len(rec) and rec[end] == 0.0:
            end += 1
        signal_at = m - removed - offset
        if end - m >= shortest and all(abs(signal_at - e) > near for e in ends):
            cut.append((m, end - m))
            removed += end - m
        else:
            out.extend(rec[m:end])
        m = end
    return out, cut


def joins(rec, ref, lengths, quiet=0.002):
    """Compares a recording with the uncut signal at each join of the parts. Returns
    (offset of the signal in the recording, list of per-join dicts: inserted (samples of the
    recording beyond the signal there, negative when lost), step (largest difference of
    neighbouring samples around the join), own_step (the largest one of the signal itself)),
    or (None, []) when the signal is not found. Lags are found within half a period of the
    sine, so a gap is measured by the silence that fills it plus the lag after it. Each join is
    measured from where the signal stands just before it, so a dropout inside a part (a loaded
    machine's, nothing of the join's) counts against no join; it is given as drift: the samples
    the part before the join gained (negative when lost) since the join before it."""
    first = next((i for i, v in enumerate(rec) if abs(v) > 0.05), None)
    ref_first = next((i for i, v in enumerate(ref) if abs(v) > 0.05), None)
    if first is None or ref_first is None:
        return None, []
    offset = first - ref_first
    offset += _best_lag(rec, ref, offset + 200, 200, 2000, 40)
    own = max(abs(ref[i + 1] - ref[i]) for i in range(len(ref) - 1))
    found, shift, at = [], 0, 0
    for length in lengths[:-1]:
        at += length
        expected = offset + shift + at
        # Where the signal stands over the 1,200 samples that end 300 before the join.
        n = min(1200, length - 700)
        drift = _best_lag(rec, ref, expected - 300 - n, at - 300 - n, n, 50) if n >= 300 else 0
        expected += drift
        shift += drift
        # Silence where the join is: a gap the player left (the sine itself is never that quiet
        # for more than a sample or two).
        silent, m = 0, max(expected - 400, 0)
        while m < min(expected + 2000, len(rec)):
            if abs(rec[m]) >= quiet:
                m += 1
                continue
            end = m
            while end < len(rec) and abs(rec[end]) < quiet:
                end += 1
            if end - m >= 3:
                silent = max(silent, end - m)
            m = end
        centre = expected + silent
        lag = _best_lag(rec, ref, centre + 300, at + 300, 1500, 50)
        inserted = silent + lag
        window = range(max(expected - 200, 0), min(expected + silent + 200, len(rec) - 1))
        step = max(abs(rec[m + 1] - rec[m]) for m in window) if len(window) else 0.0
        found.append({'inserted': inserted, 'step': step, 'own_step': own, 'drift': drift})
        shift += inserted
    return offset, found


def two_tone(path, seconds, freqs=(440, 277)):
    """A stereo 44.1 kHz WAV of two sines at -12 dB each: its waveform does not repeat within
    a few hundred milliseconds, so a piece of it tells where in the signal it is. Returns the
    left channel as written."""
    subprocess.run(['sox', '-q', '-r', str(RATE), '-n', '-r', str(RATE), '-c', '2', '-b', '16', '-e',
                    'signed-integer', path, 'synth', '%g' % seconds, 'sine', '%g' % freqs[0], 'synth',
                    '%g' % seconds, 'sine', 'mix', '%g' % freqs[1], 'gain', '-6'], check=True)
    with open(path, 'rb') as f:
        f.seek(44)
        data = array.array('h')
        data.frombytes(f.read())
    return [v / 32768.0 for v in data[0::2]]


def _pause(rec, ref, min_pause):
    """(offset of ref in rec, start and length of the longest run of digital silence after the
    start), or None when there is no such run of min_pause seconds."""
    first = next((i for i, v in enumerate(rec) if v != 0.0), None)
    if first is None:
        return None
    offset = first + _best_lag(rec, ref, first + 200, 200, 2000, 40)
    best, run_start = (0, 0), None
    for m in range(first, len(rec)):
        if rec[m] == 0.0:
            if run_start is None:
                run_start = m
        elif run_start is not None:
            if m - run_start > best[0]:
                best = (m - run_start, run_start)
            run_start = None
    length, begin = best
    if length < min_pause * RATE:
        return None
    return offset, begin, length


def after_pause(rec, ref, min_pause=0.3):
    """For a recording of ref with one pause in it that resumed exactly: the index in rec of the
    first sample after the pause and the index in ref it should hold; None without a pause."""
    found = _pause(rec, ref, min_pause)
    if found is None:
        return None
    offset, begin, length = found
    return begin + length, begin - offset


def dropouts_besides_pause(rec, shortest=3):
    """Runs of digital silence of at least shortest samples between the first and the last sound
    of rec, other than the longest one (the pause)."""
    sound = [i for i, v in enumerate(rec) if v != 0.0]
    if not sound:
        return []
    runs, start = [], None
    for m in range(sound[0], sound[-1] + 1):
        if rec[m] == 0.0:
            if start is None:
                start = m
        elif start is not None:
            if m - start >= shortest:
                runs.append((start, m - start))
            start = None
    runs.sort(key=lambda r: -r[1])
    return runs[1:]


def resume_error(rec, ref, min_pause=0.3):
    """For a recording of ref with one pause in it: how many samples of ref the resumed sound
    skipped (positive) or played again (negative) against the last sample heard before the
    pause, or None when no pause is found."""
    # The pause: the longest run of digital silence after the start.
    found = _pause(rec, ref, min_pause)
    if found is None:
        return None
    offset, begin, length = found
    last = begin - 1 - offset  # index in ref of the last sample heard before the pause
    after = begin + length
    lag = min(range(-1500, 1501), key=lambda k: _error(rec, ref, after + 50, last + 1 + k + 50, 1500))
    return lag


# Fades: a cut (Pause, a seek) lowers the sound to silence over n samples, a raised cosine, and
# the sound after it rises back over as many. Inside a ramp only the level differs from the
# source: these find where a ramp lies by fitting the ramp's shape to the recording, so the
# positions compared are exact while the levels there are not compared with the source's.

FADE = RATE // 200  # 5 ms


def fade_gain(k, n, rising):
    """The gain of the k-th sample of a ramp of n samples (k < 0: before it, k >= n: after it)."""
    if k < 0:
        return 0.0 if rising else 1.0
    if k >= n:
        return 1.0 if rising else 0.0
    g = 0.5 + 0.5 * math.cos(math.pi * (k + 1) / n)
    return 1.0 - g if rising else g


def _align(rec, at, ref, guess, span, m, gains=None):
    """The index in ref whose samples rec[at:at + m] hold (times gains[i], when given), searched
    within span of guess; the search stops at each place as soon as it is worse than the best."""
    best, where = 1e18, None
    for s in range(max(0, guess - span), guess + span + 1):
        if s + m > len(ref) or at + m > len(rec):
            break
        total = 0.0
        for i in range(m):
            d = rec[at + i] - (gains[i] if gains else 1.0) * ref[s + i]
            total += d * d
            if total >= best:
                break
        if total < best:
            best, where = total, s
    return where


def _fit(rec, ref, at, s, n, rising, lo, hi, margin=16, floor=0):
    """Where in [lo, hi) a ramp of n samples starts that makes rec[i] = g * ref[s + i - at] (the
    least sum of squares, which a lossy codec's noise does not move as it moves the largest); the
    largest difference from that shape over the ramp and margin samples on its full side."""
    best = (None, 1e9, 1e18)
    for h in range(lo, hi):
        a, b = (max(h - margin, floor), h + n) if not rising else (h, h + n + margin)
        if a - at + s < 0 or b - at + s > len(ref) or b > len(rec) or a < 0:
            continue
        d = [rec[i] - fade_gain(i - h, n, rising) * ref[s + i - at] for i in range(a, b)]
        total = sum(v * v for v in d)
        if total < best[2]:
            best = (h, max(abs(v) for v in d), total)
    return best[:2]


def ramp_cut(rec, ref, offset, start, rise_guess=None, rise_span=1500, n=FADE, tol=3.0 / 32768):
    """For a recording that holds ref at rec index = ref index + offset from start on, then falls
    to silence and later rises again (a pause, a seek): where and how. In the returned dict, in
    rec: 'end' where the sound stops being the source at full level, 'fall' where the fall starts
    ('gap' samples of silence after end at most), 'rise' where the rise starts; in ref: 'jump',
    how many samples the fall's first lies past the one after the last heard at full level
    (negative: heard again), 'last' the fall's last sample, 'resumed' the sample the rise starts
    with; 'fall_error' and 'rise_error', the largest difference from the ramps' shape (levels
    are compared only as the shape says, positions exactly); 'silence' between the fall and the
    rise. rise_guess: where in ref the rise is expected (default: right after the fall). None
    when no such cut is found."""
    e = start
    while e < len(rec) and e - offset < len(ref) and abs(rec[e] - ref[e - offset]) <= tol:
        e += 1
    z = e
    while z < len(rec) and rec[z] == 0.0:
        z += 1
    if z + 4 * n > len(rec):
        return None
    gap = z - e
    # The fall follows the sound, so its start lies before e (where it is first told apart from
    # the sound); or after a gap it starts at z, with the samples of its own place.
    h, fall_error = _fit(rec, ref, e, e - offset, n, False, e - n, e + 2)
    s, at = e - offset, e
    if gap > 0 or fall_error > 2 * tol:
        s2 = _align(rec, z, ref, z - gap - offset, 600, n, [fade_gain(k, n, False) for k in range(n)])
        if s2 is not None:
            h2, err2 = _fit(rec, ref, z, s2, n, False, z - 2, z + 3, floor=z)
            if h2 is not None and err2 < fall_error:
                h, fall_error, s, at = h2, err2, s2, z
    if h is None:
        return None
    first = s + h - at
    last = first + n - 1
    after = h + n
    while after < len(rec) and rec[after] == 0.0:
        after += 1
    if after + 3 * n > len(rec):
        return None
    guess = last + 1 if rise_guess is None else rise_guess
    s2 = _align(rec, after + n + 16, ref, guess + n + 16, rise_span, 400)
    if s2 is None:
        return None
    r, rise_error = _fit(rec, ref, after + n + 16, s2, n, True, after - 24, after + 2)
    if r is None:
        return None
    return {'end': e, 'gap': gap, 'fall': h, 'jump': first - (min(e, h) - offset), 'last': last,
            'fall_error': fall_error, 'rise': r, 'resumed': s2 - (after + n + 16 - r), 'rise_error': rise_error,
            'silence': r - (h + n)}


def rise_after_silence(rec, ref, guess, span=300, n=FADE, min_silence=2000):
    """For a recording of sound, then silence (min_silence samples at least), then ref from near
    guess on: where the sound after the silence starts ('rise', in rec), the sample of ref it
    starts with ('resumed') and the largest difference from a rise over n samples there
    ('rise_error'; a start at full level lies far off it). None without such a silence."""
    first = next((i for i, v in enumerate(rec) if v != 0.0), None)
    if first is None:
        return None
    i = first
    while i < len(rec):
        if rec[i] != 0.0:
            i += 1
            continue
        z = i
        while z < len(rec) and rec[z] == 0.0:
            z += 1
        if z - i >= min_silence:
            break
        i = z
    else:
        return None
    if z + 3 * n + 400 > len(rec):
        return None
    at = z + n + 16
    s = _align(rec, at, ref, guess + n + 16, span, 400)
    if s is None:
        return None
    r, rise_error = _fit(rec, ref, at, s, n, True, z - 24, z + 2)
    if r is None:
        return None
    return {'rise': r, 'resumed': s - (at - r), 'rise_error': rise_error}


def pause_splice(rec, ref, fade=FADE, min_pause=0.3):
    """For a recording of ref with one pause in it, faded out and in: ramp_cut's figures, with
    'skipped', how many samples of ref the resumed sound skipped (positive) or played again
    (negative) against the last sample of the fall. None without a pause."""
    found = _pause(rec, ref, min_pause)
    if found is None:
        return None
    offset, begin, length = found
    first = next(i for i, v in enumerate(rec) if v != 0.0)
    cut = ramp_cut(rec, ref, offset, first + 400, n=fade)
    if cut is None:
        return None
    cut['skipped'] = cut['resumed'] - (cut['last'] + 1)
    return cut


# Joins across rates and through the system's decoders: parts of one sine written at rates of
# their own, and the recording's timing against the sine to a fraction of a sample.

def _write_sine(path, freq, rate, start, frames, amp):
    """A stereo 16-bit WAV at rate of frames frames of amp * sin(2 pi freq t), from t = start
    seconds on (rounded, no dither)."""
    w = 2 * math.pi * freq
    data = array.array('h')
    for n in range(frames):
        v = int(round(amp * 32767 * math.sin(w * (start + n / float(rate)))))
        data.append(v)
        data.append(v)
    with wave.open(path, 'wb') as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(data.tobytes())


def sine_parts(folder, freq, parts, name='rate', gain_db=-6):
    """One sine (gain_db below full scale) cut into parts, each given as (frames, rate, kind) and
    written at its own rate: wav, mp3 and ogg as cut_sine writes them, or any kind of FFMPEG_CODECS
    (flac, m4a, opus) made by ffmpeg from a WAV of the part. The parts
    follow each other in time exactly. Returns (paths, the signal's time in seconds at each part's
    start and at the end, the amplitude)."""
    amp = 10 ** (gain_db / 20.0)
    paths, starts, t = [], [], 0.0
    for i, (frames, rate, kind) in enumerate(parts):
        wav = os.path.join(folder, '%s%02d-%d.wav' % (name, i, rate))
        _write_sine(wav, freq, rate, t, frames, amp)
        path = wav
        if kind != 'wav':
            path = os.path.join(folder, '%s%02d-%d.%s' % (name, i, rate, kind))
            if kind == 'mp3':
                subprocess.run(ENCODE['mp3'] + [wav, path], check=True)
            elif kind == 'ogg':
                subprocess.run(ENCODE['ogg'] + [path, wav], check=True)
            else:
                subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-loglevel', 'error', '-y', '-i', wav] +
                               FFMPEG_CODECS[kind] + [path], check=True)
            os.remove(wav)
        paths.append(path)
        starts.append(t)
        t += frames / float(rate)
    starts.append(t)
    return paths, starts, amp


def sine_lags(rec, freq, starts, rate=RATE, edge=300):
    """For a recording of the parts of sine_parts played in a row: the recording's index of the
    signal's start (its first sample is the sine's zero, so the first that is not silent comes
    one after it), and per part how many samples (fractional) its sine comes late against one
    sine through the first part, from a least-squares fit of sine and cosine inside the part away
    from its edges. Lags are known modulo the sine's period; joins() tells gaps. (None, []) when
    no sound is found."""
    first = next((i for i, v in enumerate(rec) if abs(v) > 0.002), None)
    if first is None:
        return None, []
    origin = first - 1
    w = 2 * math.pi * freq / rate
    period = rate / float(freq)
    phases = []
    for k in range(len(starts) - 1):
        a = origin + int(starts[k] * rate) + edge
        b = min(origin + int(starts[k + 1] * rate) - edge, len(rec))
        ss = cc = sc = ys = yc = 0.0
        for m in range(a, b):
            s, c = math.sin(w * (m - origin)), math.cos(w * (m - origin))
            ss += s * s
            cc += c * c
            sc += s * c
            ys += rec[m] * s
            yc += rec[m] * c
        det = ss * cc - sc * sc
        if b - a < 10 or det == 0:
            phases.append(None)
            continue
        # rec = p sin + q cos = A sin(w (m - origin) + phase): late by -phase / w samples.
        p, q = (ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det
        phases.append(-math.atan2(q, p) / w)
    base = phases[0] or 0.0
    lags = []
    for lag in phases:
        if lag is None:
            lags.append(None)
            continue
        lag = (lag - base + period / 2) % period - period / 2
        lags.append(lag)
    return origin + base, lags


def ideal_sine(freq, amp, seconds, rate=RATE):
    """The uncut sine at the recording's rate, as the parts played in a row should come out."""
    w = 2 * math.pi * freq / rate
    return [amp * math.sin(w * m) for m in range(int(seconds * rate) + 1)]


def join_samples(starts, rate=RATE):
    """Lengths of the parts in samples of the recording, for joins(), rounded so that their sums
    fall on the nearest sample of each join."""
    ends = [int(round(t * rate)) for t in starts]
    return [ends[i + 1] - ends[i] for i in range(len(ends) - 1)]
