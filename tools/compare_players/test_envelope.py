"""Tests of the envelope comparison and of the WAV reader (python3 -m unittest)."""

import os
import struct
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import envelope  # noqa: E402
from made_renders import RATE, slipping  # noqa: E402


def song(seconds, seed=1, stretch=1.0, delay=0.0, gain=1.0, stop=None):
    """A stereo int16 render of notes of random length and loudness that decay, like a
    module's. stretch > 1 plays it that much slower; delay starts it later; stop ends the
    render there (seconds)."""
    rng = np.random.default_rng(seed)
    onsets = np.cumsum(rng.uniform(0.1, 0.6, size=2000))
    levels = rng.uniform(0.05, 0.9, size=onsets.size)
    frames = int((stop if stop is not None else seconds) * RATE)
    t = np.arange(frames) / RATE
    song_time = (t - delay) / stretch
    note = np.searchsorted(onsets, song_time, side="right") - 1
    since = song_time - np.where(note >= 0, onsets[np.maximum(note, 0)], 0.0)
    amplitude = np.where((note >= 0) & (song_time < seconds),
                         levels[np.maximum(note, 0)] * np.exp(-since / 0.15), 0.0)
    noise = np.random.default_rng(seed + 1000).uniform(-1, 1, size=(frames, 2))
    return np.round(noise * amplitude[:, None] * gain * 30000).astype(np.int16)


def log_env(samples):
    return envelope.analyse(samples, RATE).log_envelope


class AgreementTest(unittest.TestCase):
    def test_cases(self):
        reference = song(60)
        hop_seconds = envelope.HOP_FRAMES / RATE
        # name, other render, least agreement, most agreement, offsets (hops) of the windows
        cases = [
            ("identical", reference, 1.0 - 1e-9, 1.0 + 1e-9, lambda o: set(o) == {0}),
            ("40 dB quieter", song(60, gain=0.01), 0.999, 1.0 + 1e-9, None),
            ("0.3 s late", song(60.3, delay=0.3), 0.99, 1.0 + 1e-9,
             lambda o: set(o) == {round(0.3 / hop_seconds)}),
            # 0.2 s a window adds up to 1 s by the last, twice what one search reaches.
            ("slipping 0.2 s a window", slipping(reference, 0.2), 0.999, 1.0 + 1e-9,
             lambda o: o == [round(0.2 * k / hop_seconds) for k in range(6)]),
            ("stops halfway", song(60, stop=30), 0.99, 1.0 + 1e-9, lambda o: len(o) == 3),
            ("another song", song(60, seed=7), -1.0, 0.5, None),
            ("silent", np.zeros_like(reference), 0.0, 0.0, None),
        ]
        ref_env = log_env(reference)
        for name, other, low, high, offsets_ok in cases:
            with self.subTest(name):
                other_env = log_env(other)
                value = envelope.agreement(ref_env, other_env)
                self.assertGreaterEqual(value, low)
                self.assertLessEqual(value, high)
                if offsets_ok is not None:
                    offsets = [m.offset_hops for m in envelope.match_windows(ref_env, other_env)]
                    self.assertTrue(offsets_ok(offsets), offsets)

    def test_silent_reference_has_no_agreement(self):
        silent = log_env(np.zeros((RATE * 30, 2), dtype=np.int16))
        self.assertIsNone(envelope.agreement(silent, log_env(song(30))))
        self.assertIsNone(envelope.agreement(silent, silent))

    def test_first_sound(self):
        # The first frame where a channel's magnitude exceeds 1/1000 of full scale (32.768).
        cases = [
            ("left", (1234, 0), 40, 1234),
            ("right, negative", (500, 1), -33, 500),
            ("full scale negative", (7, 1), -32768, 7),
            ("at the threshold", (900, 0), 32, None),
            ("none", None, 0, None),
        ]
        for name, where, value, expected in cases:
            with self.subTest(name):
                samples = np.zeros((RATE, 2), dtype=np.int16)
                if where is not None:
                    samples[where] = value
                analysis = envelope.analyse(samples, RATE)
                self.assertEqual(analysis.first_sound_frame, expected)
                self.assertEqual(analysis.silent, expected is None)


def wav_bytes(samples, data_size=None, extra_chunks=b"", extensible=False, tail=b""):
    channels = samples.shape[1]
    if extensible:
        fmt = struct.pack("<HHIIHHHHI16s", 0xFFFE, channels, RATE, RATE * 2 * channels,
                          2 * channels, 16, 22, 16, 3,
                          struct.pack("<H", 1) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    else:
        fmt = struct.pack("<HHIIHH", 1, channels, RATE, RATE * 2 * channels, 2 * channels, 16)
    data = samples.astype("<i2").tobytes()
    size = len(data) if data_size is None else data_size
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra_chunks
            + b"data" + struct.pack("<I", size) + data + tail)
    return b"RIFF" + struct.pack("<I", len(body)) + body


class WavReaderTest(unittest.TestCase):
    def test_headers(self):
        samples = np.arange(-3000, 3000, dtype=np.int16).reshape(-1, 2)
        info = b"LIST" + struct.pack("<I", 5) + b"INFOx" + b"\x00"       # odd size, padded
        cases = [
            ("sizes filled in", wav_bytes(samples), samples),
            ("data size 0", wav_bytes(samples, data_size=0), samples),
            ("data size 0xFFFFFFFF", wav_bytes(samples, data_size=0xFFFFFFFF), samples),
            ("data size past the end", wav_bytes(samples, data_size=10**8), samples),
            ("a half frame at the end", wav_bytes(samples, data_size=0, tail=b"\x01\x02"), samples),
            ("a chunk after the data", wav_bytes(samples, tail=b"junk\x00\x00\x00\x00"), samples),
            ("a LIST chunk first", wav_bytes(samples, extra_chunks=info), samples),
            ("extensible format", wav_bytes(samples, extensible=True), samples),
            ("no frames", wav_bytes(samples[:0]), samples[:0]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, data, expected in cases:
                with self.subTest(name):
                    path = os.path.join(folder, "render.wav")
                    with open(path, "wb") as f:
                        f.write(data)
                    wav = envelope.read_wav(path)
                    self.assertEqual((wav.rate, wav.channels), (RATE, 2))
                    np.testing.assert_array_equal(np.asarray(wav.samples), expected)
                    del wav

    def test_rejects_what_it_cannot_read(self):
        samples = np.zeros((10, 2), dtype=np.int16)
        float_wav = bytearray(wav_bytes(samples))
        float_wav[20:22] = struct.pack("<H", 3)
        cases = [("not RIFF", b"OggS" + bytes(40)), ("float samples", bytes(float_wav)),
                 ("no data chunk", wav_bytes(samples)[:36])]
        with tempfile.TemporaryDirectory() as folder:
            for name, data in cases:
                with self.subTest(name):
                    path = os.path.join(folder, "render.wav")
                    with open(path, "wb") as f:
                        f.write(data)
                    with self.assertRaises(envelope.WavError):
                        envelope.read_wav(path)


if __name__ == "__main__":
    unittest.main()
