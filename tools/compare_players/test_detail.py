"""Tests of the detail measure (python3 -m unittest)."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detail  # noqa: E402
import envelope  # noqa: E402
from made_renders import RATE, slipping  # noqa: E402


def tune(seconds, seed=1, stretch=1.0, delay=0.0, gain=1.0, stop=None, transpose=0.0,
         treble=1.0):
    """A stereo int16 render of decaying notes of random pitch (a tone and two overtones) and
    loudness, like a module's. stretch > 1 plays it that much slower; delay starts it later;
    stop ends the render there (seconds); transpose moves every note by that many semitones;
    treble scales the overtones."""
    rng = np.random.default_rng(seed)
    onsets = np.cumsum(rng.uniform(0.1, 0.6, size=2000))
    levels = rng.uniform(0.05, 0.9, size=onsets.size)
    pitches = 110.0 * 2.0 ** (rng.integers(0, 48, size=onsets.size) / 12.0)
    pitches *= 2.0 ** (transpose / 12.0)
    frames = int((stop if stop is not None else seconds) * RATE)
    t = np.arange(frames) / RATE
    song_time = (t - delay) / stretch
    note = np.searchsorted(onsets, song_time, side="right") - 1
    sounding = (note >= 0) & (song_time < seconds)
    index = np.maximum(note, 0)
    since = song_time - np.where(note >= 0, onsets[index], 0.0)
    amplitude = np.where(sounding, levels[index] * np.exp(-since / 0.15), 0.0)
    phase = 2.0 * np.pi * np.cumsum(np.where(sounding, pitches[index], 0.0)) / RATE / stretch
    tone = np.sin(phase) + 0.5 * treble * np.sin(2 * phase) + 0.25 * treble * np.sin(3 * phase)
    wave = amplitude * tone * gain * 15000
    return np.round(np.stack([wave, 0.8 * wave], axis=1)).astype(np.int16)


def matrix(samples):
    return detail.detail_matrix(samples, RATE)


class AgreementTest(unittest.TestCase):
    def test_cases(self):
        reference = tune(60)
        hop_seconds = detail.HOP_FRAMES / RATE
        # name, other render, least agreement, most agreement, offsets (hops) of the windows
        cases = [
            ("identical", reference, 1.0 - 1e-6, 1.0 + 1e-6, lambda o: set(o) == {0}),
            ("40 dB quieter", tune(60, gain=0.01), 0.98, 1.0 + 1e-6, None),
            ("0.3 s late", tune(60.3, delay=0.3), 0.97, 1.0 + 1e-6,
             lambda o: set(o) == {round(0.3 / hop_seconds)}),
            # 0.2 s a window adds up to 1 s by the last, twice what one search reaches.
            ("slipping 0.2 s a window", slipping(reference, 0.2), 0.99, 1.0 + 1e-6,
             lambda o: o == [round(0.2 * k / hop_seconds) for k in range(6)]),
            ("stops halfway", tune(60, stop=30), 0.99, 1.0 + 1e-6, lambda o: len(o) == 3),
            ("overtones 12 dB down", tune(60, treble=0.25), 0.9, 0.99, None),
            # The bands still rise and fall together with the loudness: the notes' onsets and decays.
            ("a semitone higher", tune(60, transpose=1.0), 0.5, 0.8, None),
            ("another tune", tune(60, seed=7), -0.3, 0.3, None),
            ("silent", np.zeros_like(reference), 0.0, 0.0, None),
        ]
        ref_matrix = matrix(reference)
        for name, other, low, high, offsets_ok in cases:
            with self.subTest(name):
                other_matrix = matrix(other)
                value = detail.agreement(ref_matrix, other_matrix)
                self.assertGreaterEqual(value, low)
                self.assertLessEqual(value, high)
                if offsets_ok is not None:
                    offsets = [m.offset_hops for m in detail.match_windows(ref_matrix,
                                                                           other_matrix)]
                    self.assertTrue(offsets_ok(offsets), offsets)

    def test_tells_what_the_envelope_does_not(self):
        # The same notes a semitone higher: the loudness moves as before, the spectrum not.
        reference, higher = tune(60), tune(60, transpose=1.0)
        loudness = envelope.agreement(envelope.analyse(reference, RATE).log_envelope,
                                      envelope.analyse(higher, RATE).log_envelope)
        spectrum = detail.agreement(matrix(reference), matrix(higher))
        self.assertGreater(loudness, 0.98)
        self.assertLess(spectrum, loudness - 0.25)

    def test_silent_reference_has_no_agreement(self):
        silent = matrix(np.zeros((RATE * 30, 2), dtype=np.int16))
        self.assertIsNone(detail.agreement(silent, matrix(tune(30))))
        self.assertIsNone(detail.agreement(silent, silent))


class MatrixTest(unittest.TestCase):
    def test_bands(self):
        edges = detail.band_edges()
        self.assertEqual(edges.size - 1, 103)
        self.assertAlmostEqual(edges[0], 40.0)
        self.assertLess(edges[-1], 16000.0)
        self.assertGreater(edges[-1] * 2 ** (1 / 12), 16000.0)
        # Every bin wholly inside the bands hands out all its power.
        pool = detail.pooling_matrix(RATE)
        width = RATE / detail.FFT_POINTS
        centres = np.arange(pool.shape[0]) * width
        inside = (centres - width / 2 >= edges[0]) & (centres + width / 2 <= edges[-1])
        np.testing.assert_allclose(pool[inside].sum(axis=1), 1.0)
        self.assertEqual(pool[centres + width / 2 < edges[0]].sum(), 0.0)

    def test_a_tone_lands_in_its_band(self):
        # name, frequency (Hz), band
        # Under about 180 Hz the bands are narrower than a bin and share its power out by their
        # widths, so a low tone's loudest band is the widest one its bins reach.
        cases = [("A 440", 440.0, 41), ("1 kHz", 1000.0, 55), ("near the top", 15000.0, 102),
                 ("low", 50.0, 5)]
        t = np.arange(RATE * 2) / RATE
        edges = detail.band_edges()
        for name, frequency, band in cases:
            with self.subTest(name):
                if frequency > 200.0:
                    self.assertTrue(edges[band] <= frequency < edges[band + 1])
                m = matrix(np.round(8000 * np.sin(2 * np.pi * frequency * t)).astype(np.int16))
                self.assertEqual(m.shape, (t.size // detail.HOP_FRAMES, 103))
                self.assertEqual(m.dtype, np.float32)
                middle = m[5:-5]
                loudest = np.unravel_index(np.argmax(middle), middle.shape)[1]
                self.assertEqual(loudest, band)
                self.assertAlmostEqual(float(m.max()), 0.0, places=5)
                self.assertGreaterEqual(float(m.min()), detail.FLOOR_DB)

    def test_floor(self):
        silent = matrix(np.zeros((RATE, 2), dtype=np.int16))
        self.assertTrue(np.all(silent == detail.FLOOR_DB))
        self.assertEqual(matrix(np.zeros((100, 2), dtype=np.int16)).shape, (0, 103))
        # A second 80 dB down sits on the floor, 60 dB under the loudest band.
        samples = tune(5)
        samples[RATE:2 * RATE] //= 10000
        m = matrix(samples)
        self.assertTrue(np.all(m[25:35] == detail.FLOOR_DB))
        self.assertGreater(float(m[5:15].max()), -10.0)


if __name__ == "__main__":
    unittest.main()
