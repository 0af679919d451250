#!/usr/bin/env python3
"""Started from a folder of its own, kiv.exe makes a hidden window of class "Kiv"
and puts its icon in the taskbar: the built-in artwork, or the profile's main.ico."""
import unittest

from kivtest import Kiv, main, screenshot, taskbar_rect, wait_until


def artwork_pixels(image, area):
    """Pixels of the built-in artwork's blue-violet background."""
    return image.count(lambda p: p[2] > 150 and p[0] < 140 and p[1] < 150 and p[2] > p[0] + 40, area)


class TrayStart(unittest.TestCase):
    def test_hidden_window_of_class_kiv_and_builtin_icon(self):
        bar = taskbar_rect()
        before = screenshot('start-before')
        with Kiv('start') as kiv:
            kiv.start()
            rc, info = kiv.probe('info')
            self.assertEqual(rc, 0, info)
            self.assertIn('visible 0', info)
            self.assertIn('toplevel 1', info)
            self.assertTrue(kiv.has_icon())

            # Without main.ico the tray shows the MAINICON resource: new
            # blue-violet pixels appear in the taskbar.
            baseline = artwork_pixels(before, bar)
            wait_until('the built-in icon in the taskbar',
                       lambda: artwork_pixels(screenshot('start-builtin-icon'), bar) >= baseline + 60,
                       interval=0.3)

    def test_icon_comes_from_main_ico_in_the_profile(self):
        with Kiv('profile-icon', icon_rgb=(0x10, 0xd8, 0x38)) as kiv:
            kiv.start()
            x, y = kiv.wait_icon_drawn('start-profile-icon')
            left, top, right, bottom = taskbar_rect()
            self.assertTrue(top <= y and y + 16 <= bottom, (x, y))


if __name__ == '__main__':
    main()
