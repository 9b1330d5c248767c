"""What the measures' tests do to made renders (their own songs and tunes)."""

import numpy as np

RATE = 44100


def slipping(samples, slip_seconds, window_seconds=10.0):
    """samples with each window's stretch slipping later by slip_seconds more than the last:
    silence goes in between the windows."""
    frames = int(window_seconds * RATE)
    gap = np.zeros((int(slip_seconds * RATE), samples.shape[1]), dtype=samples.dtype)
    parts = []
    for start in range(0, samples.shape[0], frames):
        parts += [samples[start:start + frames], gap]
    return np.concatenate(parts)
