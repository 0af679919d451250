"""A short piece of music made with sox, for measuring the rate converter on something like a
recording: a plucked melody over a plucked bass line, a soft triangle chord and noise hi-hats,
in stereo, repeated to the length asked. Like a real recording it holds nothing above 20 kHz
in the audible band (the recording chain's own low-pass); a hi-res one (rate above 48 kHz)
also carries quiet noise above 24 kHz, which a converter to 44.1 or 48 kHz must remove."""
import os
import subprocess
import tempfile

MELODY = [440, 523.25, 587.33, 659.26, 783.99, 659.26, 587.33, 523.25,
          880, 783.99, 659.26, 587.33, 523.25, 440, 392, 440]
BASS = [110, 87.31, 130.81, 98]


def _sox(*args):
    subprocess.run(['sox', '-q'] + [str(a) for a in args], check=True)


def _chain(rate, out, steps):
    """One voice: sox effect chains, one per note, played one after the other."""
    args = ['-r', rate, '-c', 1, '-n', '-r', rate, '-c', 1, '-b', 24, out]
    for i, step in enumerate(steps):
        if i:
            args.append(':')
        args += step
    _sox(*args)


def make_music(path, rate, seconds):
    """A 24-bit stereo WAV at rate of about seconds (whole 4 s phrases, at least one)."""
    work = tempfile.mkdtemp(prefix='music-')
    # sox plucks strings at 44.1 or 48 kHz only: a hi-res piece is played at 48 kHz first.
    base = rate if rate <= 48000 else 48000
    try:
        melody, bass, chord, hats = (os.path.join(work, n + '.wav') for n in ('melody', 'bass', 'chord', 'hats'))
        _chain(base, melody, [['synth', 0.25, 'pluck', f, 'gain', -10] for f in MELODY])
        _chain(base, bass, [['synth', 1, 'pluck', f, 'gain', -10] for f in BASS])
        _sox('-r', base, '-c', 3, '-n', '-r', base, '-c', 1, '-b', 24, chord, 'synth', 4, 'triangle', 220, 'triangle', 277.18,
             'triangle', 329.63, 'remix', '1-3', 'gain', -10, 'tremolo', 3, 40, 'lowpass', 4000)
        _chain(base, hats, [['synth', 0.03, 'whitenoise', 'gain', -10, 'highpass', 7000, 'fade', 0, 0.03, 0.025, 'pad', 0, 0.22]
                            for _ in range(16)])
        mixed = os.path.join(work, 'mixed.wav')
        # Melody to the left, hats to the right, bass and chord in the middle.
        _sox('-M', melody, bass, chord, hats, mixed, 'remix', '1v0.4,2v0.3,3v0.12,4v0.04', '1v0.15,2v0.3,3v0.12,4v0.15')
        repeats = max(1, int(round(seconds / 4.0)))
        effects = ['repeat', repeats - 1] if repeats > 1 else []
        if rate > 48000:
            air = os.path.join(work, 'air.wav')
            _sox('-r', rate, '-c', 2, '-n', '-r', rate, '-c', 2, '-b', 24, air, 'synth', 4.0 * repeats, 'whitenoise',
                 'gain', -40, 'sinc', '26000-40000')
            band = os.path.join(work, 'band.wav')
            _sox(mixed, '-r', rate, band, *(['rate', '-v', rate] + effects + ['gain', -6, 'sinc', '-20000']))
            _sox('-m', band, air, '-b', 24, path, 'norm', -3)
        else:
            _sox(mixed, '-b', 24, path, *(effects + ['gain', -6, 'sinc', '-20000', 'norm', -3]))
    finally:
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)
