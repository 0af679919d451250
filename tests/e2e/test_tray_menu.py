#!/usr/bin/env python3
"""A real right click on the drawn tray icon opens the main menu at the cursor;
its last item ends the program. The screenshots stay in build/artifacts
(tray-menu.png, and tray-menu-crop.png, the picture in the README).

The built-in icon is used, found as the part of the taskbar that changes when
the program starts; nothing else runs meanwhile (RUN_SERIAL)."""
import time
import unittest

from kivtest import (Kiv, crop, main, move_mouse, park_mouse, screenshot, taskbar_rect,
                     visible_windows, wait_until, xdotool)


class TrayMenu(unittest.TestCase):
    def test_right_click_release_opens_main_menu(self):
        park_mouse()
        bar = taskbar_rect()
        before = screenshot('tray-before')
        with Kiv('tray-menu') as kiv:
            kiv.start()
            self.assertEqual(visible_windows('menus'), [])
            box = wait_until('the icon drawn in the taskbar',
                             lambda: screenshot('tray-icon').changed_box(before, bar), interval=0.3)
            # Wait for the drawing to settle, then take the icon's place.
            time.sleep(0.5)
            box = screenshot('tray-icon').changed_box(before, bar)
            left, top, right, bottom = box
            self.assertTrue(14 <= right - left <= 20 and 14 <= bottom - top <= 20, box)
            x, y = left, top
            move_mouse(x + 8, y + 8)
            xdotool('click', 3)
            menus = wait_until('the main menu', lambda: visible_windows('menus'), interval=0.2)
            self.assertEqual(len(menus), 1, menus)
            (left, top, right, bottom), _ = menus[0]
            image = screenshot('tray-menu')

            # The popup opens at the cursor, kept on the screen above the taskbar.
            self.assertLessEqual(bottom, bar[1] + 1)
            self.assertTrue(left <= x + 8 <= right or right >= image.width - 2, (left, right, x))
            # Seven items and two separators.
            self.assertGreater(bottom - top, 7 * 14)
            # Its items have text on them.
            dark = image.count(lambda p: max(p) < 90, (left, top, right, bottom))
            self.assertGreater(dark, 300)
            crop('tray-menu', (max(left - 120, 0), max(top - 40, 0), image.width, image.height),
                 'tray-menu-crop')

            # The last item, 終了 (exit), ends the program.
            xdotool('mousemove', '--sync', left + 30, bottom - 12)
            xdotool('click', 1)
            self.assertEqual(kiv.wait_exit(), 0)
            self.assertEqual(visible_windows('menus'), [])
            park_mouse()


if __name__ == '__main__':
    main()
