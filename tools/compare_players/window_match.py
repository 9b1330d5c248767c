"""Following one render through another, window by window, for the measures that compare a
reference render's hop series with another's (envelope.py, detail.py).

The reference series is cut into windows of WINDOW_HOPS hops (10 s at 50 ms a hop); each window
is correlated with the other series at every offset within SEARCH_HOPS hops (0.5 s) of the
offset where the previous window matched (the first window searches around offset 0), and the
best correlation wins, so a render that runs slightly fast or slow is followed.
  - A reference window that does not vary is skipped.
  - A last reference window shorter than MIN_OVERLAP_HOPS is not used.
  - Where the other render is too short (or the offset runs before its start), the window
    correlates only the hops that overlap; a window that overlaps the other render by fewer
    than MIN_OVERLAP_HOPS at every offset is skipped too.

A series is an array whose first axis is the hop: one value a hop (the envelope) or a row of
values a hop (the detail's bands). The correlation and the test of variation are the caller's.
"""

from __future__ import annotations

import dataclasses
from typing import Callable, Optional

import numpy as np

WINDOW_HOPS = 200            # 10 s
SEARCH_HOPS = 10             # 0.5 s each way
MIN_OVERLAP_HOPS = 20        # 1 s: less than this is too little to correlate


@dataclasses.dataclass
class WindowMatch:
    start_hop: int           # in the reference
    offset_hops: int         # where it matched in the other: other hop = reference hop + offset
    correlation: float


Correlate = Callable[[np.ndarray, np.ndarray], float]


def match_windows(reference: np.ndarray, other: np.ndarray, correlate: Correlate,
                  varies: Callable[[np.ndarray], bool]) -> list[WindowMatch]:
    matches = []
    previous = 0
    hops, other_hops = reference.shape[0], other.shape[0]
    for start in range(0, hops, WINDOW_HOPS):
        window = reference[start:start + WINDOW_HOPS]
        size = window.shape[0]
        if size < MIN_OVERLAP_HOPS or not varies(window):
            continue
        best: Optional[WindowMatch] = None
        for offset in sorted(range(previous - SEARCH_HOPS, previous + SEARCH_HOPS + 1),
                             key=lambda o: abs(o - previous)):
            lo = max(start, -offset)                       # reference hops whose partner exists
            hi = min(start + size, other_hops - offset)
            if hi - lo < MIN_OVERLAP_HOPS:
                continue
            r = correlate(reference[lo:hi], other[lo + offset:hi + offset])
            if best is None or r > best.correlation:
                best = WindowMatch(start, offset, r)
        if best is not None:
            matches.append(best)
            previous = best.offset_hops
    return matches


def median_correlation(matches: list[WindowMatch]) -> Optional[float]:
    if not matches:
        return None
    return float(np.median([m.correlation for m in matches]))
