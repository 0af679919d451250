"""Harness of the end-to-end tests: runs the real kiv.exe under Wine on the
virtual display, pokes it from the Win32 side with the probe tool, takes
screenshots of the desktop and clicks with the real mouse (xdotool).

The tests run inside the environment scripts/test.sh sets up (DISPLAY with Wine's
desktop and taskbar, WINEPREFIX, PULSE_SERVER); ctest passes KIV_BUILD_DIR and
KIV_SOURCE_DIR.
"""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get('KIV_SOURCE_DIR') or os.path.abspath(os.path.join(HERE, '..', '..'))
BUILD_DIR = os.environ.get('KIV_BUILD_DIR') or os.path.join(SOURCE_DIR, 'build')
KIV_EXE = os.path.join(BUILD_DIR, 'bin', 'kiv.exe')
PROBE_EXE = os.path.join(BUILD_DIR, 'tests', 'e2e', 'kivprobe.exe')
PEEK_EXE = os.path.join(BUILD_DIR, 'tests', 'extension_e2e', 'windowpeek.exe')
ARTIFACTS = os.path.join(BUILD_DIR, 'artifacts')
RUNS = os.path.join(BUILD_DIR, 'e2e-runs')

sys.path.insert(0, os.path.join(SOURCE_DIR, 'scripts'))
import importlib.util
_spec = importlib.util.spec_from_file_location('make_icon', os.path.join(SOURCE_DIR, 'scripts', 'make-icon.py'))
make_icon = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(make_icon)


def require_environment():
    missing = [name for name in ('DISPLAY', 'WINEPREFIX') if not os.environ.get(name)]
    if missing:
        raise SystemExit('kivtest: %s not set; run the tests through scripts/test.sh' % ', '.join(missing))
    for path in (KIV_EXE, PROBE_EXE):
        if not os.path.isfile(path):
            raise SystemExit('kivtest: %s is missing; build first' % path)


def windows_path(path):
    """The path Wine gives a Unix path: drive Z: is the root."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def wait_until(what, check, timeout=20.0, interval=0.1):
    """Polls check() until it returns something true; fails the test after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('timed out waiting for ' + what)
        time.sleep(interval)


def probe(*args, timeout=60):
    """Runs the probe tool; returns (exit code, output)."""
    result = subprocess.run(['wine', PROBE_EXE] + [str(a) for a in args], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=timeout)
    return result.returncode, result.stdout.decode('utf-8', 'replace').strip()


def taskbar_rect(timeout=20):
    """(left, top, right, bottom) of Wine's taskbar; waits a while for it."""
    found = []
    def look():
        rc, out = probe('tray')
        found[:] = [out]
        m = re.search(r'Shell_TrayWnd (-?\d+) (-?\d+) (-?\d+) (-?\d+)', out)
        return tuple(int(v) for v in m.groups()) if rc == 0 and m else None
    try:
        return wait_until('the taskbar', look, timeout=timeout, interval=0.5)
    except AssertionError:
        raise AssertionError('no taskbar on the desktop (%s); Wine\'s desktop process may have '
                             'ended, see build/logs/explorer.log' % found[0])


def visible_windows_of_processes(kind):
    """Visible top-level windows of every process: kind 'tooltips' or 'menus'. List of
    (rect, pid, text)."""
    rc, out = probe(kind)
    found = []
    for line in out.splitlines():
        m = re.match(r'\S+ (-?\d+) (-?\d+) (-?\d+) (-?\d+) pid=(\d+) text=(.*)$', line)
        if m:
            found.append((tuple(int(v) for v in m.groups()[:4]), int(m.group(5)), m.group(6)))
    return found


def visible_windows(kind):
    """Visible top-level windows: kind 'tooltips' or 'menus'. List of (rect, text)."""
    return [(rect, text) for rect, _, text in visible_windows_of_processes(kind)]


def tooltips():
    """Visible tooltips of every process: list of (rect, pid, text)."""
    return visible_windows_of_processes('tooltips')


# Windows of a module (tests/extension/tools/WindowPeek.cpp) ------------------

def peek(*args):
    """Runs windowpeek; returns (exit code, output lines)."""
    result = subprocess.run(['wine', PEEK_EXE] + [str(a) for a in args], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=60)
    return result.returncode, result.stdout.decode('utf-8', 'replace').splitlines()


def peek_fields(pattern, *args):
    """Runs windowpeek; the groups of pattern in each output line it matches."""
    rc, lines = peek(*args)
    return [m.groups() for m in (re.match(pattern, line) for line in lines) if m]


def window_of(lines, kind='window'):
    """(handle, (left, top, right, bottom), title) from a windowpeek line."""
    for line in lines:
        m = re.match(kind + r' (0x[0-9a-f]+) (-?\d+) (-?\d+) (-?\d+) (-?\d+) title=(.*)$', line)
        if m:
            return int(m.group(1), 16), tuple(int(v) for v in m.groups()[1:5]), m.group(6)
    return None


def rows(window):
    """The list's rows: [((x, y), [number, name, folder])], x and y on the screen."""
    return [((int(x), int(y)), cells.split('|'))
            for x, y, cells in peek_fields(r'row \d+ (-?\d+) (-?\d+)\|(.*)$', 'rows', '0x%x' % window)]


def status(window):
    """The cells of the window's status line."""
    rc, lines = peek('status', '0x%x' % window)
    return lines[0].split('|') if rc == 0 and lines else []


# Mouse and screen -----------------------------------------------------------

def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def move_mouse(x, y):
    xdotool('mousemove', '--sync', x, y)


def park_mouse():
    """Moves the mouse to an empty part of the desktop, away from tips and menus."""
    move_mouse(200, 200)


class Image:
    """An RGB screenshot: width, height and the raw bytes, row by row."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def find_block(self, color, size, area, tolerance=8):
        """Top-left corner of a size x size square of one colour inside area
        (left, top, right, bottom), or None."""
        left, top, right, bottom = area
        def near(p):
            return all(abs(a - b) <= tolerance for a, b in zip(p, color))
        for y in range(max(top, 0), min(bottom, self.height) - size + 1):
            for x in range(max(left, 0), min(right, self.width) - size + 1):
                if near(self.pixel(x, y)) and near(self.pixel(x + size - 1, y + size - 1)):
                    if all(near(self.pixel(x + dx, y + dy)) for dy in range(size) for dx in range(size)):
                        return (x, y)
        return None

    def changed_box(self, other, area):
        """Bounding box (left, top, right, bottom) of the pixels inside area that
        differ from another screenshot of the same size, or None."""
        left, top, right, bottom = area
        xs, ys = [], []
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                if self.pixel(x, y) != other.pixel(x, y):
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1)

    def count(self, predicate, area):
        left, top, right, bottom = area
        return sum(1 for y in range(top, bottom) for x in range(left, right) if predicate(self.pixel(x, y)))


def screenshot(name=None):
    """Takes a screenshot of the whole display; keeps it as build/artifacts/NAME.png."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, (name or '_last') + '.png')
    subprocess.run(['import', '-window', 'root', path], check=True, timeout=60)
    ppm = subprocess.run(['convert', path, '-depth', '8', 'ppm:-'], check=True, stdout=subprocess.PIPE,
                         timeout=60).stdout
    # P6 header: magic, width, height, maxval, then one whitespace byte.
    m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', ppm)
    width, height = int(m.group(1)), int(m.group(2))
    return Image(width, height, ppm[m.end():])


def crop(name, area, out_name):
    """Cuts area (left, top, right, bottom) out of artifact NAME into OUT_NAME."""
    left, top, right, bottom = area
    subprocess.run(['convert', os.path.join(ARTIFACTS, name + '.png'), '-crop',
                    '%dx%d+%d+%d' % (right - left, bottom - top, left, top), '+repage',
                    os.path.join(ARTIFACTS, out_name + '.png')], check=True, timeout=60)


def write_solid_icon(path, rgb):
    """A main.ico of one opaque colour, easy to find in a screenshot."""
    make_icon.write_icon(path, solid=rgb, sizes=(16, 32))


# The player -----------------------------------------------------------------

class Kiv:
    """One kiv.exe copied into a temporary folder of its own, with its own profile.

        with Kiv('name', files={'kiv.m3u': b'...'}) as kiv:
            kiv.start()
            kiv.probe('hasicon')
    """

    def __init__(self, name, files=None, icon_rgb=None):
        os.makedirs(RUNS, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=name + '-', dir=RUNS)
        self.exe = os.path.join(self.folder, 'kiv.exe')
        shutil.copy(KIV_EXE, self.exe)
        self.profile = os.path.join(self.folder, 'profile')
        os.makedirs(self.profile)
        for rel, content in (files or {}).items():
            path = os.path.join(self.profile, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(content)
        if icon_rgb:
            write_solid_icon(os.path.join(self.profile, 'main.ico'), icon_rgb)
        self.icon_rgb = icon_rgb
        self.process = None
        self.window = None
        self.log = None

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        self.stop()
        if kind is None:
            shutil.rmtree(self.folder, ignore_errors=True)
        else:
            print('kivtest: kept %s for a look' % self.folder)
        return False

    def start(self, *args, env=None):
        """Starts kiv.exe with args on its command line (and env as its whole environment,
        when given); waits for its window."""
        if self.log:
            self.log.close()
        self.log = open(os.path.join(self.folder, 'wine.log'), 'ab')
        self.process = subprocess.Popen(['wine', self.exe] + list(args), cwd=self.folder, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=env)
        rc, out = self.probe('wait', 30000, timeout=90)
        if rc != 0:
            raise AssertionError('no window of class "Kiv" from %s: %s (exit %s)' %
                                 (self.exe, out, self.process.poll()))
        self.window = int(out.split()[1], 16)
        return self.window

    def run_again(self, *args, cwd=None, timeout=90):
        """Starts this copy's kiv.exe once more, from cwd, and waits for it to end: its exit
        code."""
        with open(os.path.join(self.folder, 'wine-again.log'), 'ab') as log:
            return subprocess.run(['wine', self.exe] + list(args), cwd=cwd or self.folder, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def probe(self, *args, timeout=60):
        """The probe, aimed at this copy's window."""
        return probe('--exe', windows_path(self.exe), *args, timeout=timeout)

    def probe_window(self, *args, timeout=60):
        """The probe, aimed at the window handle seen at start, even once it is gone."""
        return probe('--hwnd', '0x%x' % self.window, *args, timeout=timeout)

    # What each of the probe's hooks writes beside the player.
    HOOK_FILES = {'menuhook': 'menus.txt', 'noticehook': 'notices.txt'}

    @contextlib.contextmanager
    def hooked(self, kind, seconds=60):
        """Sets the probe's hook of that kind on the player's thread while the block runs, for
        seconds at most: 'menuhook' writes each popup menu as it opens, 'noticehook' each notice
        as it goes up, into a file beside the player, whose path the block gets (removed first)."""
        path = os.path.join(self.folder, self.HOOK_FILES[kind])
        if os.path.exists(path):
            os.remove(path)
        hook = subprocess.Popen(['wine', PROBE_EXE, '--exe', windows_path(self.exe), kind, str(int(seconds * 1000))],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            said = hook.stdout.readline().decode('utf-8', 'replace').strip()
            if said != 'hooked':
                raise AssertionError('the probe set no %s: %s' % (kind, said))
            yield path
        finally:
            hook.kill()
            hook.wait(30)

    def notices(self):
        """The notices the player showed while the notice hook was set, in order: (ms, text),
        ms on the performance counter."""
        path = os.path.join(self.folder, self.HOOK_FILES['noticehook'])
        if not os.path.exists(path):
            return []
        with open(path, 'rb') as f:
            lines = f.read().decode('utf-8', 'replace').splitlines()
        return [(float(ms), text) for ms, _, text in (line.partition(' ') for line in lines)]

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('kiv.exe did not end')

    def has_icon(self):
        return self.probe('hasicon')[0] == 0

    def find_icon(self, image=None):
        """Where the profile's solid-colour icon is drawn in the taskbar: (x, y)
        of its top-left corner, or None."""
        image = image or screenshot()
        return image.find_block(self.icon_rgb, 16, taskbar_rect())

    def wait_icon_drawn(self, name=None):
        def look():
            return self.find_icon(screenshot(name))
        return wait_until('the icon drawn in the taskbar', look, timeout=20, interval=0.3)

    def stop(self):
        """Ends the program if it still runs: WM_CLOSE first, then its process id."""
        end_player(self.process, windows_path(self.exe))
        if self.log:
            self.log.close()
            self.log = None


def end_player(process, exe):
    """Ends a kiv.exe that process started from exe (its Windows path) if it still runs:
    WM_CLOSE first, then its process id."""
    if process is None or process.poll() is not None:
        return
    probe('--exe', exe, 'close')
    try:
        process.wait(15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


def read_profile_file(kiv, name):
    with open(os.path.join(kiv.profile, name), 'rb') as f:
        return f.read()


def read_ini(kiv):
    """profile.ini as text: the profile functions write ANSI, or UTF-16 into a
    file that starts with a byte order mark."""
    data = read_profile_file(kiv, 'profile.ini')
    if data[:2] == b'\xff\xfe':
        return data[2:].decode('utf-16-le')
    return data.decode('latin-1')


def write_wav(path, seconds=0.2, rate=8000):
    """A short silent WAV file, enough to be a playlist entry."""
    import wave
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(b'\x80' * int(seconds * rate))


def playlist_bytes(paths):
    """kiv.m3u content: Windows paths in the ANSI code page, CR LF line ends."""
    return b''.join(windows_path(p).encode('cp1252') + b'\r\n' for p in paths)


def double_calls(kiv):
    """The calls the bass.dll double (tests/bassdouble) logged beside this copy of the player,
    in order: (name, words, result, text), the words and result as numbers."""
    path = os.path.join(kiv.folder, 'bass-calls.log')
    if not os.path.exists(path):
        return []
    calls = []
    with open(path, 'rb') as f:
        for line in f.read().decode('utf-8').splitlines():
            head, _, tail = line.partition(' = ')
            parts = head.split(' ')
            result, _, text = tail.partition(' ')
            calls.append((parts[0], [int(w, 16) for w in parts[1:]], int(result, 16), text.strip('"')))
    return calls


def profile_files(tracks, play_mode=0, init_type=0, **config):
    """The files of a profile that plays tracks from the first: kiv.m3u, and profile.ini with
    PlayMode, InitType and any other [Config] keys given (Volume=40, AllowExt='.wav;')."""
    lines = ['[Kiv]', 'Position=0', '[Config]', 'PlayMode=%d' % play_mode, 'InitType=%d' % init_type]
    lines += ['%s=%s' % item for item in config.items()]
    return {'profile.ini': ''.join(line + '\r\n' for line in lines).encode('ascii'),
            'kiv.m3u': playlist_bytes(tracks)}


def main():
    require_environment()
    unittest.main(module='__main__', verbosity=2)
