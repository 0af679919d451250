"""Audio library bench against hostile files, in one run, side by side: the time
BASS_StreamCreateFile takes, the longest of the calls the player makes meanwhile (called every
millisecond while the stream plays), BASS_StreamFree, and the time from Play to the end, for
  - an MP3 of 3 s followed by 256 MB of junk, against the same 3 s MP3 alone;
  - a 3 s WAV at 192 kHz played at 192 kHz, against a 3 s WAV at 44.1 kHz played at 44.1 kHz.
KIV_BENCH_DEVICE picks the output (0, the default: the silent one, which plays in real time;
-1 the default endpoint). KIV_BENCH_BASELINE_DLL runs another bass.dll on the same files too.
Run through bench/hostile/run.sh, which sets up Wine and the sound server."""
import os
import re
import subprocess
import sys
import tempfile
import shutil

SOURCE = os.environ.get('KIV_SOURCE_DIR') or os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'e2e'))
import kivtest  # noqa: E402

JUNK_MB = 256


def tone(path, rate, seconds):
    subprocess.run(['sox', '-q', '-n', '-r', str(rate), '-c', '2', '-b', '16', '-e', 'signed-integer', path,
                    'synth', str(seconds), 'sine', '440', 'gain', '-6'], check=True)


def files(media):
    good_wav = os.path.join(media, 'good-44k.wav')
    tone(good_wav, 44100, 3)
    high_wav = os.path.join(media, 'high-192k.wav')
    tone(high_wav, 192000, 3)
    good_mp3 = os.path.join(media, 'good.mp3')
    subprocess.run(['lame', '--quiet', '-b', '192', good_wav, good_mp3], check=True)
    junk_mp3 = os.path.join(media, 'junk.mp3')
    with open(good_mp3, 'rb') as f:
        frames = f.read()
    with open(junk_mp3, 'wb') as f:
        f.write(frames)
        for _ in range(JUNK_MB):
            f.write(os.urandom(1 << 20))
    return [('MP3, 3 s', 44100, good_mp3), ('MP3, 3 s + %d MB junk' % JUNK_MB, 44100, junk_mp3),
            ('WAV 44.1 kHz, 3 s', 44100, good_wav), ('WAV 192 kHz, 3 s', 192000, high_wav)]


def run(dll, device, cases):
    exe = os.path.join(kivtest.BUILD_DIR, 'bench', 'hostile', 'hostile_bench.exe')
    args = ['wine', exe, kivtest.windows_path(dll), str(device)]
    for _, rate, path in cases:
        args += [str(rate), kivtest.windows_path(path)]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=900).stdout.decode()
    found = {}
    for line in out.splitlines():
        m = re.match(r'(.+?): create ([0-9.]+) ms, longest call ([0-9.]+) ms of (\d+), free ([0-9.]+) ms, '
                     r'(ended|still playing) after ([0-9.]+) s', line)
        if m:
            found[m.group(1)] = (float(m.group(2)), float(m.group(3)), float(m.group(5)), m.group(6),
                                 float(m.group(7)))
        elif line.strip():
            print('  ' + line)
    return found


def report(title, found, cases):
    print('== %s' % title)
    print('%-28s %10s %14s %9s %12s' % ('file', 'create ms', 'longest call', 'free ms', 'Play to end'))
    for label, _, path in cases:
        r = found.get(os.path.basename(path))
        if not r:
            print('%-28s (no result)' % label)
            continue
        create, longest, free, how, seconds = r
        print('%-28s %10.2f %11.2f ms %9.2f %10.3f s%s' % (label, create, longest, free, seconds,
                                                         '' if how == 'ended' else ' (still playing)'))
    pairs = [(cases[1], cases[0]), (cases[3], cases[2])]
    for (hostile, _, hpath), (good, _, gpath) in pairs:
        h, g = found.get(os.path.basename(hpath)), found.get(os.path.basename(gpath))
        if h and g:
            print('  %s against %s: create x%.2f, longest call x%.2f, Play to end x%.2f' % (
                hostile, good, h[0] / g[0] if g[0] else 0.0, h[1] / g[1] if g[1] else 0.0,
                h[4] / g[4] if g[4] else 0.0))


def main():
    device = int(os.environ.get('KIV_BENCH_DEVICE', '0'))
    media = tempfile.mkdtemp(prefix='bench-hostile-')
    try:
        cases = files(media)
        ours = os.path.join(kivtest.BUILD_DIR, 'bin', 'bass.dll')
        report('this build\'s bass.dll, device %d' % device, run(ours, device, cases), cases)
        baseline = os.environ.get('KIV_BENCH_BASELINE_DLL')
        if baseline:
            report('%s, device %d' % (baseline, device), run(baseline, device, cases), cases)
    finally:
        shutil.rmtree(media, ignore_errors=True)


if __name__ == '__main__':
    main()
