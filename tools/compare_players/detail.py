"""The detail of a render: how its spectrum moves in time, band by band, and how closely another
render's follows it.

The detail matrix of a render has one row a hop (50 ms, the envelope's hops: HOP_FRAMES frames)
and one column a semitone band. Row i is the power spectrum of the mean of the channels through
a Hann window of FFT_POINTS (4096) frames centred on the middle of hop i (zeros beyond the
render's ends), pooled into semitone bands from LOW_HZ (40 Hz) up to the last whole semitone
under HIGH_HZ (16 kHz): 103 bands, the top one ending at 15.3 kHz. An FFT bin stands for the
frequencies within half a bin of its centre, and gives each band the share of its power that its
stretch has in common with the band, so the bands under about 180 Hz, narrower than a bin (10.8
Hz), each take part of one or two bins. The powers are taken in dB relative to the render's
loudest band (of any hop) and floored FLOOR_DB (60 dB) below it. A render that is all zeros has
a matrix that is the floor throughout.

agreement(reference, other) follows the reference matrix through the other in windows of 10 s
(window_match.py: each window at its best offset within 0.5 s of where the window before
matched). In a window, each band's mean over the window's hops is taken from both matrices (so
a band that is louder or quieter throughout does not count, only its movement), and the two
are correlated as wholes (time × band); the agreement is the median of the windows' best
correlations.
  - A reference window that does not move (every band constant over the window) is skipped;
    when every window is skipped the agreement is None.
  - An overlap where the other matrix does not move (a silent render) correlates 0.
"""

from __future__ import annotations

import math
from typing import Optional

import numpy as np

import window_match

HOP_FRAMES = 2205            # 50 ms at 44100 Hz: the envelope's hops
FFT_POINTS = 4096
LOW_HZ = 40.0
HIGH_HZ = 16000.0
FLOOR_DB = -60.0
_CONSTANT_VARIANCE = 1e-9    # dB², per value
_CHUNK_HOPS = 500


def band_edges() -> np.ndarray:
    """The semitone bands' edges in Hz: band b spans edges[b] .. edges[b + 1]."""
    count = math.floor(12.0 * math.log2(HIGH_HZ / LOW_HZ) + 1e-9)
    return LOW_HZ * 2.0 ** (np.arange(count + 1) / 12.0)


def pooling_matrix(rate: int) -> np.ndarray:
    """(bins, bands): the share of each FFT bin's power that goes into each band."""
    edges = band_edges()
    width = rate / FFT_POINTS
    centres = np.arange(FFT_POINTS // 2 + 1) * width
    lo = np.maximum(centres[:, None] - width / 2, edges[None, :-1])
    hi = np.minimum(centres[:, None] + width / 2, edges[None, 1:])
    return np.maximum(hi - lo, 0.0) / width


def _hann() -> np.ndarray:
    return 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(FFT_POINTS) / FFT_POINTS)


def band_powers(samples: np.ndarray, rate: int) -> np.ndarray:
    """(hops, bands) power of the mean of the channels. samples: int16 (frames, channels), or
    float in [-1, 1). Works a chunk of hops at a time, so a long memory-mapped render is never
    held whole as floats."""
    if samples.ndim == 1:
        samples = samples[:, None]
    scale = 32768.0 if samples.dtype.kind in "iu" else 1.0
    frames = samples.shape[0]
    hops = frames // HOP_FRAMES
    pool = pooling_matrix(rate)
    window = _hann()
    half = FFT_POINTS // 2
    powers = np.zeros((hops, pool.shape[1]))
    for h0 in range(0, hops, _CHUNK_HOPS):
        h1 = min(hops, h0 + _CHUNK_HOPS)
        first = h0 * HOP_FRAMES + HOP_FRAMES // 2 - half       # the chunk's first FFT frame
        last = (h1 - 1) * HOP_FRAMES + HOP_FRAMES // 2 + half  # one past its last
        lo, hi = max(first, 0), min(last, frames)
        mono = np.zeros(last - first)
        mono[lo - first:hi - first] = (np.asarray(samples[lo:hi]).astype(np.float64)
                                       .mean(axis=1) / scale)
        starts = (np.arange(h1 - h0) * HOP_FRAMES)[:, None]
        blocks = mono[starts + np.arange(FFT_POINTS)[None, :]] * window
        spectrum = np.fft.rfft(blocks, axis=1)
        powers[h0:h1] = (spectrum.real ** 2 + spectrum.imag ** 2) @ pool
    return powers


def matrix_from_powers(powers: np.ndarray) -> np.ndarray:
    """dB relative to the loudest band, floored at FLOOR_DB, as float32."""
    peak = float(powers.max()) if powers.size else 0.0
    if peak <= 0.0:
        return np.full(powers.shape, FLOOR_DB, dtype=np.float32)
    floor = peak * 10.0 ** (FLOOR_DB / 10.0)
    return (10.0 * np.log10(np.maximum(powers, floor) / peak)).astype(np.float32)


def detail_matrix(samples: np.ndarray, rate: int) -> np.ndarray:
    return matrix_from_powers(band_powers(samples, rate))


def _centred(m: np.ndarray) -> np.ndarray:
    m = m.astype(np.float64)
    return m - m.mean(axis=0)


def _correlate(a: np.ndarray, b: np.ndarray) -> float:
    a, b = _centred(a), _centred(b)
    va = float(np.vdot(a, a))
    vb = float(np.vdot(b, b))
    if va <= _CONSTANT_VARIANCE * a.size or vb <= _CONSTANT_VARIANCE * b.size:
        return 0.0
    return float(np.vdot(a, b) / math.sqrt(va * vb))


def _moves(window: np.ndarray) -> bool:
    a = _centred(window)
    return float(np.vdot(a, a)) > _CONSTANT_VARIANCE * a.size


def match_windows(reference: np.ndarray, other: np.ndarray) -> list[window_match.WindowMatch]:
    return window_match.match_windows(reference, other, _correlate, _moves)


def agreement(reference: np.ndarray, other: np.ndarray) -> Optional[float]:
    """The median over the reference's windows of the best correlation with other; None when
    no window moves and overlaps the other render."""
    return window_match.median_correlation(match_windows(reference, other))
