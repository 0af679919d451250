#!/usr/bin/env python3
"""A real right click on the drawn tray icon opens the main menu at the cursor;
its last item ends the program. The screenshots stay in build/artifacts
(tray-menu.png, and tray-menu-crop.png for the README)."""
import unittest

from kivtest import (Kiv, crop, main, move_mouse, park_mouse, screenshot, taskbar_rect,
                     visible_windows, wait_until, xdotool)


class TrayMenu(unittest.TestCase):
    def test_right_click_release_opens_main_menu(self):
        with Kiv('tray-menu', icon_rgb=(0x00, 0xc8, 0xe8)) as kiv:
            kiv.start()
            self.assertEqual(visible_windows('menus'), [])
            x, y = kiv.wait_icon_drawn('tray-icon')
            park_mouse()
            move_mouse(x + 8, y + 8)
            xdotool('click', 3)
            menus = wait_until('the main menu', lambda: visible_windows('menus'), interval=0.2)
            self.assertEqual(len(menus), 1, menus)
            (left, top, right, bottom), _ = menus[0]
            image = screenshot('tray-menu')

            # The popup opens at the cursor, kept on the screen above the taskbar.
            bar = taskbar_rect()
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
