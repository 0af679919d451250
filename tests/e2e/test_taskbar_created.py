#!/usr/bin/env python3
"""When the taskbar is new and the shell broadcasts "TaskbarCreated", kiv.exe
puts its icon back, with the tip "Kiv" whatever the tip was before.

Wine 8 cannot restart its desktop process while programs still run on the
desktop (the new explorer finds the old desktop's X window gone and stops), and
it broadcasts nothing itself. So the test does what a restart does to the
program: the taskbar forgets the icon (deleted by window and id from outside),
then the broadcast goes out as the Windows shell sends it."""
import unittest

from kivtest import Kiv, main, move_mouse, park_mouse, screenshot, visible_windows, wait_until


class TaskbarCreated(unittest.TestCase):
    def test_icon_comes_back_with_tip_kiv(self):
        with Kiv('taskbar-created', icon_rgb=(0xff, 0x90, 0x00)) as kiv:
            kiv.start()
            kiv.wait_icon_drawn()
            # A tip as a playing track leaves it.
            self.assertEqual(kiv.probe('settip', 'Some Track.mp3 - Kiv')[0], 0)

            self.assertEqual(kiv.probe('dropicon')[0], 0)
            self.assertFalse(kiv.has_icon())
            self.assertIsNone(kiv.find_icon(screenshot('taskbar-dropped')))
            self.assertTrue(kiv.running())

            rc, out = kiv.probe('taskbarcreated')
            self.assertEqual(rc, 0, out)
            wait_until('the icon added again', kiv.has_icon)
            x, y = kiv.wait_icon_drawn('taskbar-recreated')

            park_mouse()
            move_mouse(x + 8, y + 8)
            tips = wait_until('the icon\'s tooltip',
                              lambda: [t for t in visible_windows('tooltips') if t[1]], interval=0.3)
            screenshot('taskbar-recreated-tip')
            park_mouse()
            self.assertEqual([text for rect, text in tips], ['Kiv'])


if __name__ == '__main__':
    main()
