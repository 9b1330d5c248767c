"""Tests of the pitch probe's frequency measure and of its module writers (python3 -m unittest)."""

import math
import os
import struct
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pitch_probe  # noqa: E402
import probe_modules as pm  # noqa: E402

RATE = 44100


def stepped_sine(tone_hz, points=16, seconds=0.36):
    """A sample of `points` a cycle played at tone_hz * points without interpolation, as a
    mixer that takes the nearest sample point does: a staircase with images of the tone."""
    position = np.arange(int(seconds * RATE)) * tone_hz * points / RATE
    return np.sin(2 * np.pi * np.floor(position) / points)


class MeasureTest(unittest.TestCase):
    def test_precision(self):
        t = np.arange(int(0.36 * RATE)) / RATE
        noise = np.random.default_rng(3).normal(0.0, 0.01, t.size)
        # name, signal, its frequency, most error (cents)
        cases = [
            ("the lowest XM note", np.sin(2 * np.pi * 30.83 * t + 1.0), 30.83, 0.001),
            ("A 440", 0.1 * np.sin(2 * np.pi * 440.0 * t), 440.0, 0.001),
            ("high", np.sin(2 * np.pi * 7890.06 * t), 7890.06, 0.001),
            ("with noise", np.sin(2 * np.pi * 261.6 * t) + noise, 261.6, 0.01),
            # The steps' jitter against the output frames, over few cycles, moves it a little.
            ("a staircase, low", stepped_sine(41.14), 41.14, 0.2),
            ("a staircase, high", stepped_sine(3131.17), 3131.17, 0.01),
        ]
        for name, signal, frequency, most in cases:
            with self.subTest(name):
                found = pitch_probe.measure_frequency(signal, RATE)
                self.assertLess(abs(pitch_probe.cents(found, frequency)), most)

    def test_silence(self):
        self.assertIsNone(pitch_probe.measure_frequency(np.zeros(10000), RATE))
        self.assertIsNone(pitch_probe.cents(None, 440.0))


class WritersTest(unittest.TestCase):
    def test_formulas(self):
        mod = {n.label: n.theory_hz for n in pm.mod_notes([0, -8, 7])}
        xm = {n.label: n.theory_hz for n in pm.xm_notes([(0, 0), (-128, 0), (0, 24)])}
        s3m = {n.label: n.theory_hz for n in pm.s3m_notes([22050])}
        # name, rate, expected
        cases = [
            ("MOD C-2, period 428", mod["ft +0 C-2"], pm.PAL_CLOCK / 428),
            ("MOD finetune -8 is a semitone down", mod["ft -8 C#2"], pm.PAL_CLOCK / 428),
            ("MOD finetune +7", mod["ft +7 C-2"], pm.PAL_CLOCK / 428 * 2 ** (7 / 96)),
            ("XM C-4", xm["ft +0 rel +0 C-4"], 8363.0),
            ("XM finetune -128 is a semitone down", xm["ft -128 rel +0 C#4"], 8363.0),
            ("XM relative note", xm["ft +0 rel +24 C-2"], 8363.0),
            ("S3M C-4 plays at the C2 speed", s3m["c2spd 22050 C-4"], 22050.0),
        ]
        for name, rate, expected in cases:
            with self.subTest(name):
                self.assertAlmostEqual(rate, expected, delta=expected * 1e-9)
        # Notes that leave 1..96 with the relative note are not played.
        self.assertNotIn("ft +0 rel +24 C-7", xm)
        self.assertEqual(sum(label.startswith("ft +0 rel +24") for label in xm), 72)

    def test_layouts(self):
        finetunes = [0, -1]
        mod_notes = pm.mod_notes(finetunes)
        mod = pm.write_mod(mod_notes, finetunes)
        patterns = math.ceil(len(mod_notes) * pm.ROWS_PER_NOTE / 64)
        self.assertEqual(mod[1080:1084], b"M.K.")
        self.assertEqual(mod[950], patterns)
        self.assertEqual(len(mod), 1084 + 1024 * patterns + 2 * 16 * pm.CYCLES)
        self.assertEqual(mod[20 + 30 + 24], 0x0F)                # finetune -1 as a nibble

        s3m = pm.write_s3m(pm.s3m_notes([8363, 44100]), [8363, 44100])
        self.assertEqual(s3m[44:48], b"SCRM")
        orders, instruments = struct.unpack("<HH", s3m[32:36])
        second = struct.unpack("<H", s3m[0x60 + orders + 2:0x60 + orders + 4])[0] * 16
        self.assertEqual(s3m[second + 76:second + 80], b"SCRS")
        self.assertEqual(struct.unpack("<I", s3m[second + 32:second + 36])[0], 44100)

        settings = [(-16, 3)]
        xm = pm.write_xm(pm.xm_notes(settings), settings, linear=False)
        self.assertEqual(xm[:17], b"Extended Module: ")
        self.assertEqual(struct.unpack("<H", xm[74:76])[0], 0)   # Amiga frequencies
        deltas = np.frombuffer(xm[-16 * pm.CYCLES:], dtype=np.int8)
        np.testing.assert_array_equal(np.cumsum(deltas.astype(np.int64)).astype(np.int8),
                                      np.frombuffer(pm.sine(16), dtype=np.int8))
        finetune, _, _, relative = struct.unpack("<bBBb", xm[-16 * pm.CYCLES - 27:-16 * pm.CYCLES - 23])
        self.assertEqual((finetune, relative), (-16, 3))


if __name__ == "__main__":
    unittest.main()
