#!/usr/bin/env python3
"""Start-up of kiv.exe against bare.exe, our own tray program that only registers
a class, creates a hidden window and adds a tray icon. Both run side by side,
alternately, in one run under Wine; the figure is the ratio of the medians.

Start-up is the time from CreateProcess until the main window exists and its
thread answers messages (the probe's "launch" command, inside Wine). Also shown:
the exe sizes, and the CPU time each uses while idle (no timer or wake-up).

Run through bench/startup/run.sh, which sets up Wine and the display.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.environ.get('KIV_BUILD_DIR') or os.path.join(os.path.dirname(__file__), '..', '..', 'build')
KIV = os.path.join(BUILD, 'bin', 'kiv.exe')
BARE = os.path.join(BUILD, 'bench', 'startup', 'bare.exe')
PROBE = os.path.join(BUILD, 'tests', 'e2e', 'kivprobe.exe')


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def launch(exe, cls):
    out = subprocess.run(['wine', PROBE, 'launch', windows_path(exe), cls], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=120).stdout.decode()
    fields = dict(line.split(' ', 1) for line in out.splitlines() if ' ' in line)
    if 'startup_ms' not in fields or fields.get('exit') != '0':
        raise SystemExit('launch of %s failed: %s' % (exe, out))
    return float(fields['startup_ms'])


def cpu_ticks(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def idle_cpu(exe, cls, seconds):
    """CPU ticks the program's process uses while it sits idle."""
    process = subprocess.Popen(['wine', exe], cwd=os.path.dirname(exe), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        subprocess.run(['wine', PROBE, '--class', cls, '--exe', windows_path(exe), 'wait'],
                       stdout=subprocess.DEVNULL, timeout=60, check=True)
        time.sleep(1)
        before = cpu_ticks(process.pid)
        time.sleep(seconds)
        return cpu_ticks(process.pid) - before
    finally:
        subprocess.run(['wine', PROBE, '--class', cls, '--exe', windows_path(exe), 'close'],
                       stdout=subprocess.DEVNULL, timeout=60)
        process.wait(30)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    work = tempfile.mkdtemp(prefix='kiv-bench-startup-', dir=BUILD)
    try:
        kiv = os.path.join(work, 'kiv', 'kiv.exe')
        bare = os.path.join(work, 'bare', 'bare.exe')
        os.makedirs(os.path.join(work, 'kiv', 'profile'))
        os.makedirs(os.path.join(work, 'bare'))
        shutil.copy(KIV, kiv)
        shutil.copy(BARE, bare)
        # One start of each first: the files' first load is not start-up.
        launch(kiv, 'Kiv')
        launch(bare, 'KivBare')
        times = {'kiv': [], 'bare': []}
        for i in range(runs):
            order = [('kiv', kiv, 'Kiv'), ('bare', bare, 'KivBare')]
            if i % 2:
                order.reverse()
            for name, exe, cls in order:
                times[name].append(launch(exe, cls))
        kiv_ms = statistics.median(times['kiv'])
        bare_ms = statistics.median(times['bare'])
        idle = {name: idle_cpu(exe, cls, 5) for name, exe, cls in
                (('kiv', kiv, 'Kiv'), ('bare', bare, 'KivBare'))}
        print('start-up to the main window, median of %d runs each, alternating:' % runs)
        print('  kiv.exe   %8.1f ms   (min %.1f, max %.1f)' % (kiv_ms, min(times['kiv']), max(times['kiv'])))
        print('  bare.exe  %8.1f ms   (min %.1f, max %.1f)' % (bare_ms, min(times['bare']), max(times['bare'])))
        print('  ratio kiv/bare  %.3f   (aim: at most 1.2)' % (kiv_ms / bare_ms))
        print('exe size:')
        print('  kiv.exe   %6d bytes (%.1f KB; aim: under 48 KB)' % (os.path.getsize(KIV), os.path.getsize(KIV) / 1024))
        print('  bare.exe  %6d bytes' % os.path.getsize(BARE))
        print('CPU while idle for 5 s (clock ticks of the process, Wine threads included):')
        print('  kiv.exe   %d' % idle['kiv'])
        print('  bare.exe  %d' % idle['bare'])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
