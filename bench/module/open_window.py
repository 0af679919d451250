#!/usr/bin/env python3
"""Opening the playlist window on 20,000 tracks: the real kiv.exe, one kiv.dll against
another (a baseline build's and this build's), alternated, each timed from the show-window
command until the player answers again. Prints the times and the ratio.

    bench/module/run.sh BASELINE_KIV_DLL [build-dir] [rounds]"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
import kivtest  # noqa: E402

WM_COMMAND, IDM_SHOWWINDOW = 0x0111, 256


def open_time(dll, files):
    with kivtest.Kiv('open-window', files=files) as kiv:
        shutil.copy(dll, kiv.folder)
        kiv.start()
        kiv.probe('send', 0, 0, 0, timeout=120)  # the playlist has loaded
        start = time.time()
        kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
        time.sleep(0.05)
        kiv.probe('send', 0, 0, 0, timeout=120)  # answered once the window is up
        return time.time() - start


def main():
    baseline, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 2
    ours = os.path.join(kivtest.BUILD_DIR, 'bin', 'kiv.dll')
    media = tempfile.mkdtemp(prefix='open-window-')
    try:
        first = os.path.join(media, 'a.wav')
        kivtest.write_wav(first)
        paths = [first]
        for i in range(1, 20000):
            paths.append(os.path.join(media, 'track %05d.wav' % i))
            os.link(first, paths[-1])
        files = {'profile.ini': b'[Config]\r\nInitType=2\r\n', 'kiv.m3u': kivtest.playlist_bytes(paths)}
        times = {'baseline': [], 'this build': []}
        for _ in range(rounds):
            times['baseline'].append(open_time(baseline, files))
            times['this build'].append(open_time(ours, files))
        for name, values in times.items():
            print('%-10s %s s' % (name, ' '.join('%.2f' % v for v in values)))
        print('ratio this build / baseline: %.3f' % (min(times['this build']) / min(times['baseline'])))
    finally:
        shutil.rmtree(media, ignore_errors=True)


if __name__ == '__main__':
    main()
