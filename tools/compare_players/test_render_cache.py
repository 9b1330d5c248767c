"""Tests of the cache of the peers' render results (python3 -m unittest)."""

import json
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_cache  # noqa: E402

FORMAT = 7


def played():
    return {"rc": 0, "error": None, "duration": 1.5, "cpu_seconds": 0.25,
            "envelope": np.linspace(-9.0, 0.0, 30), "detail": np.full((30, 103), -12.5)}


class CacheTest(unittest.TestCase):
    def test_round_trip(self):
        failed = {"rc": 1, "error": "cannot load", "cpu_seconds": 0.01}
        with tempfile.TemporaryDirectory() as cache:
            for name, result in (("played", played()), ("failed", failed)):
                with self.subTest(name):
                    entry = os.path.join(cache, "xmp", name)
                    render_cache.store(entry, result, FORMAT)
                    back = render_cache.load(entry, FORMAT)
                    self.assertEqual(set(back), set(result))
                    for key, value in result.items():
                        if isinstance(value, np.ndarray):
                            self.assertEqual(back[key].dtype, np.float32)
                            np.testing.assert_allclose(back[key], value, rtol=1e-6)
                        else:
                            self.assertEqual(back[key], value)
            # No work folder is left behind.
            self.assertEqual(sorted(os.listdir(os.path.join(cache, "xmp"))),
                             ["failed", "played"])

    def test_other_formats_are_not_read_and_are_pruned(self):
        with tempfile.TemporaryDirectory() as cache:
            kept = os.path.join(cache, "xmp", "kept")
            render_cache.store(kept, played(), FORMAT)
            older = os.path.join(cache, "xmp", "older")
            render_cache.store(older, played(), FORMAT - 1)
            unmarked = os.path.join(cache, "openmpt123", "unmarked")
            os.makedirs(unmarked)
            with open(os.path.join(unmarked, "result.json"), "w", encoding="utf-8") as f:
                json.dump({"rc": 0, "error": None}, f)
            stopped = os.path.join(cache, "xmp", ".work-stopped")
            running = os.path.join(cache, "xmp", ".work-running")
            os.makedirs(stopped)
            os.makedirs(running)
            os.utime(stopped, (0, 0))
            self.assertIsNone(render_cache.load(older, FORMAT))
            self.assertIsNone(render_cache.load(unmarked, FORMAT))
            self.assertEqual(render_cache.prune(cache, ("openmpt123", "xmp"), FORMAT), 3)
            self.assertEqual(sorted(os.listdir(os.path.join(cache, "xmp"))),
                             [".work-running", "kept"])
            self.assertEqual(os.listdir(os.path.join(cache, "openmpt123")), [])
            self.assertIsNotNone(render_cache.load(kept, FORMAT))

    def test_storing_again_replaces(self):
        with tempfile.TemporaryDirectory() as cache:
            entry = os.path.join(cache, "xmp", "entry")
            render_cache.store(entry, played(), FORMAT)
            again = dict(played(), cpu_seconds=0.5)
            render_cache.store(entry, again, FORMAT)
            self.assertEqual(render_cache.load(entry, FORMAT)["cpu_seconds"], 0.5)
            self.assertEqual(os.listdir(os.path.join(cache, "xmp")), ["entry"])

    def test_a_damaged_entry_is_not_read(self):
        with tempfile.TemporaryDirectory() as cache:
            entry = os.path.join(cache, "xmp", "entry")
            render_cache.store(entry, played(), FORMAT)
            os.unlink(os.path.join(entry, "analysis.npz"))
            self.assertIsNone(render_cache.load(entry, FORMAT))


if __name__ == "__main__":
    unittest.main()
