"""Tests of the volume probe's measure and of its module writers (python3 -m unittest)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import volume_probe  # noqa: E402
import volume_probe_modules as vm  # noqa: E402


class SoundingTest(unittest.TestCase):
    def test_each_volume_against_the_pans_volume_64(self):
        steps = vm.steps([("0", 0x80), ("-64", 0x00)])
        # Centre: both sides at half; hard left: the right side leaks 40 dB under the left.
        levels = [(0.5 * s.volume / 64, 0.5 * s.volume / 64) if s.pan == "0"
                  else (s.volume / 64, 0.01 * s.volume / 64) for s in steps]
        sounding = volume_probe.sounding_volumes(steps, levels)
        self.assertEqual([round(v, 6) for v in sounding[("0", 0)]], vm.VOLUMES)
        self.assertEqual(sounding[("-64", 1)], [None] * len(vm.VOLUMES))
        itself = volume_probe.against_itself(sounding)
        self.assertAlmostEqual(itself["max_abs"], 0.0)
        self.assertEqual((itself["one_heard"], itself["one_sides"]), (3, 3))

    def test_a_step_low_and_a_silent_volume_1(self):
        steps = vm.steps([("0", 0x80)])
        levels = [((s.volume - (s.volume % 2)) / 64, (s.volume - (s.volume % 2)) / 64) for s in steps]
        itself = volume_probe.against_itself(volume_probe.sounding_volumes(steps, levels))
        self.assertAlmostEqual(itself["max_abs"], 1.0)
        self.assertAlmostEqual(itself["mean_abs"], 32 / 63)        # the odd volumes of 1..63
        self.assertEqual(itself["one_heard"], 0)


class WritersTest(unittest.TestCase):
    def test_xm_cells(self):
        steps = vm.steps([("-42", 0x2B)])
        data = vm.write_xm(steps, vm.XmOptions(global_volume=32))
        first = data.index(b"\x09\x00\x00\x00\x00\x40\x00") + 9   # the first pattern's data
        self.assertEqual(data[first:first + 10], bytes([49, 1, 0x10 + 64, 8, 0x2B, 0, 0, 0, 0x10, 32]))
        self.assertEqual(data[first + 10:first + 20], bytes(10))                # the note's second row
        self.assertEqual(data[first + 20:first + 25], bytes([49, 1, 0x10 + 63, 8, 0x2B]))
        self.assertEqual([s.row for s in steps[:3]], [0, 2, 4])

    def test_mod_pan_rows_come_before_their_steps(self):
        steps = vm.steps(vm.MOD_PANS)
        rows = vm.mod_rows(steps)
        first_left = next(s for s in steps if s.pan == "-64")
        self.assertEqual(rows[first_left.row - 1], (0x8, 0x00, None))
        self.assertEqual(rows[first_left.row], (0xC, 64))
        self.assertEqual(steps[0].row, 0)                    # the channel's own pan: no pan row

    def test_s3m_cells(self):
        steps = vm.steps([("+40", 0xC)])
        data = vm.write_s3m(steps)
        self.assertIn(bytes([0xE0, 0x40, 1, 64, 19, 0x8C, 0, 0]), data)   # row 0, then row 1 empty
        self.assertEqual(data[:12], b"volume probe")


if __name__ == "__main__":
    unittest.main()
