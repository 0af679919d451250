#!/usr/bin/env python3
"""WM_CLOSE ends kiv.exe with exit code 0, writes the position, and leaves no
icon behind; the icon goes in the program's own WM_DESTROY handling."""
import unittest

from kivtest import Kiv, main, read_ini, screenshot


class Close(unittest.TestCase):
    def test_wm_close_exits_with_code_0_and_the_icon_goes(self):
        with Kiv('close', icon_rgb=(0xf0, 0x20, 0xc0)) as kiv:
            kiv.start()
            kiv.wait_icon_drawn('close-before')
            self.assertEqual(kiv.probe('close')[0], 0)
            self.assertEqual(kiv.wait_exit(), 0)
            self.assertNotEqual(kiv.probe_window('hasicon')[0], 0, 'icon still known after exit')
            self.assertIsNone(kiv.find_icon(screenshot('close-after')))
            # With no tracks there is no current one.
            ini = read_ini(kiv)
            self.assertIn('[Kiv]', ini)
            self.assertIn('Position=-1', ini)

    def test_destroy_removes_the_icon_before_the_window_goes(self):
        # Wine's taskbar also drops the icons of destroyed windows, so the removal
        # is looked at while the window still exists: WM_DESTROY is handed to the
        # window procedure directly and the icon checked at once.
        with Kiv('destroy') as kiv:
            kiv.start()
            self.assertTrue(kiv.has_icon())
            rc, out = kiv.probe('destroy')
            self.assertEqual(rc, 0, out)
            self.assertIn('icon after destroy no', out)
            # The quit message posted on WM_DESTROY ends the loop; its code is the exit code.
            self.assertEqual(kiv.wait_exit(), 0)


if __name__ == '__main__':
    main()
