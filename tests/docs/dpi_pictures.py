#!/usr/bin/env python3
"""Pictures of the player at the screen size and DPI of the running Wine session (run by
scripts/dpi-pictures.sh, once per size and DPI): the tray icon, the main menu (a right
click on the icon), the track menu (a left click), the notice of a track that starts and
the playlist window, each cut out of a screenshot into build/artifacts/dpi/NAME-WHAT.png.
On the way it checks what a picture would show wrong: the icon of the small icon size of
the DPI, menus and the notice wholly on the screen and clear of each other's place, and
no two controls of the playlist window overlapping.

The scripted audio library stands in for bass.dll: the notice needs a track that starts,
not sound. The built-in icon is found as the part of the taskbar that changes when the
player starts, so nothing else may run on the display meanwhile.

    python3 tests/docs/dpi_pictures.py NAME DPI     (inside a session of wine-env.sh)"""
import os
import shutil
import sys
import time

import kivtest
from kivtest import (Kiv, crop, move_mouse, park_mouse, peek_fields, screenshot, taskbar_rect, visible_windows,
                     wait_until, xdotool)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_pictures import LIBRARY, MODULE, AUDIO_DOUBLE, window_frame  # noqa: E402

WM_COMMAND = 0x0111
IDM_SHOWWINDOW, IDM_PLAY = 256, 258
OUT = os.path.join(kivtest.ARTIFACTS, 'dpi')


def children(window):
    """The visible child windows of the playlist window: [(class, (l, t, r, b))]."""
    return [(fields[0], tuple(int(v) for v in fields[1:]))
            for fields in peek_fields(r'child (\S+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)', 'children', '0x%x' % window)]


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def inside(box, width, height):
    return box[0] >= 0 and box[1] >= 0 and box[2] <= width and box[3] <= height


def shoot(name, what, area, image):
    left, top, right, bottom = area
    area = (max(left, 0), max(top, 0), min(right, image.width), min(bottom, image.height))
    crop('dpi-shot', area, os.path.join('dpi', '%s-%s' % (name, what)))


def main(name, dpi):
    os.makedirs(OUT, exist_ok=True)
    small = {96: 16, 120: 20, 144: 24, 192: 32}[dpi]
    folder = os.path.join(kivtest.RUNS, 'dpi-media')
    os.makedirs(folder, exist_ok=True)
    paths = []
    for sub, names in LIBRARY:
        for track in names:
            path = os.path.join(folder, sub.replace('\\', ' - ') + ' - ' + track.replace('.ogg', '.mp3'))
            with open(path, 'wb') as f:
                f.write(b'\0' * 64)
            paths.append(path)
    playlist = b'\xef\xbb\xbf' + ''.join(kivtest.windows_path(p) + '\r\n' for p in paths).encode('utf-8')
    problems = []

    park_mouse()
    bar = taskbar_rect()
    before = screenshot('dpi-before')
    with Kiv('dpi-' + name, files={'kiv.m3u': playlist}) as kiv:
        shutil.copy(MODULE, os.path.join(kiv.folder, 'kiv.dll'))
        shutil.copy(AUDIO_DOUBLE, os.path.join(kiv.folder, 'bass.dll'))
        kiv.start()
        wait_until('the icon drawn in the taskbar', lambda: screenshot('dpi-icon').changed_box(before, bar),
                   interval=0.3)
        time.sleep(0.8)
        image = screenshot('dpi-shot')
        left, top, right, bottom = image.changed_box(before, bar)
        icon = (left, top, right, bottom)
        # The drawn square: the artwork's margin leaves a pixel or two of the size clear.
        if not small - 3 <= right - left <= small or not small - 3 <= bottom - top <= small:
            problems.append('icon of %dx%d pixels at %d DPI, not about %d' % (right - left, bottom - top, dpi, small))
        pad = small
        shoot(name, 'tray', (left - 3 * pad, bar[1], bar[2], bar[3]), image)
        x, y = (left + right) // 2, (top + bottom) // 2

        # The notice of the track that starts, beside the notification area.
        kiv.probe('post', WM_COMMAND, IDM_PLAY)
        tips = wait_until('the notice', lambda: visible_windows('tooltips'), interval=0.2)
        time.sleep(0.5)
        image = screenshot('dpi-shot')
        (tl, tt, tr, tb), _ = tips[0]
        if not inside((tl, tt, tr, tb), image.width, image.height):
            problems.append('notice off the screen: %s' % ((tl, tt, tr, tb),))
        shoot(name, 'notice', (min(tl, left) - pad, tt - pad, image.width, image.height), image)

        for what, button in (('main-menu', 3), ('track-menu', 1)):
            move_mouse(x, y)
            xdotool('click', button)
            menus = wait_until('the ' + what, lambda: visible_windows('menus'), interval=0.2)
            move_mouse(x, y)  # no item under the cursor: none is highlighted
            time.sleep(0.4)
            image = screenshot('dpi-shot')
            for box, _ in menus:
                if not inside(box, image.width, image.height):
                    problems.append('%s off the screen: %s' % (what, box))
            ml = min(b[0] for b, _ in menus)
            mt = min(b[1] for b, _ in menus)
            shoot(name, what, (min(ml, left) - pad, mt - pad, image.width, image.height), image)
            # A click on the empty desktop closes it, as for a user.
            park_mouse()
            xdotool('click', 1)
            wait_until('the menu closed', lambda: not visible_windows('menus'), interval=0.2)

        kiv.probe('post', WM_COMMAND, IDM_SHOWWINDOW)
        window, frame = wait_until('the playlist window', lambda: window_frame(kiv), interval=0.3)
        time.sleep(0.8)
        image = screenshot('dpi-shot')
        if not inside(frame, image.width, image.height):
            problems.append('playlist window off the screen: %s' % (frame,))
        controls = children(window)
        for i, (ca, a) in enumerate(controls):
            for cb, b in controls[i + 1:]:
                if overlap(a, b):
                    problems.append('%s %s overlaps %s %s' % (ca, a, cb, b))
        shoot(name, 'playlist', frame, image)
    print('%s at %d DPI: icon %s, %d controls in the playlist window' % (name, dpi, icon, len(controls)))
    for p in problems:
        print('PROBLEM: ' + p)
    return 1 if problems else 0


if __name__ == '__main__':
    kivtest.require_environment()
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
