"""Reading 16-bit PCM WAV renders and comparing their loudness envelopes.

The envelope of a render is the RMS of the mean of its channels in non-overlapping hops of
HOP_FRAMES frames (50 ms at 44100 Hz; a last, partial hop is dropped), divided by the peak of
that envelope (not of the samples), then taken as log(envelope + LOG_FLOOR). A render that is
all zeros keeps an envelope of zeros, so its log-envelope is constant.

agreement(reference, other) cuts the reference log-envelope into windows of WINDOW_HOPS hops
(10 s) and finds, for each window, the best Pearson correlation with the other log-envelope at
an offset within SEARCH_HOPS hops (0.5 s) of the offset where the previous window matched (the
first window searches around offset 0), so a render that runs slightly fast or slow is followed.
The agreement is the median of the windows' best correlations.
  - A reference window whose log-envelope is constant (zero variance) is skipped; when every
    window is skipped the agreement is None.
  - A last reference window shorter than MIN_OVERLAP_HOPS is not used.
  - Where the other render is too short (or the offset runs before its start), the window
    correlates only the hops that overlap. A window that overlaps the other render by fewer
    than MIN_OVERLAP_HOPS at every offset is skipped too: a render that stops early is told by
    its duration, and the agreement measures how the two sound where both play.
  - An overlap where the other render is constant (a silent render) correlates 0.
"""

from __future__ import annotations

import dataclasses
import struct
from typing import Optional

import numpy as np

HOP_FRAMES = 2205            # 50 ms at 44100 Hz
WINDOW_HOPS = 200            # 10 s
SEARCH_HOPS = 10             # 0.5 s each way
MIN_OVERLAP_HOPS = 20        # 1 s: less than this is too little to correlate
LOG_FLOOR = 1e-4
SOUND_THRESHOLD = 1.0 / 1000.0   # of full scale, for the first sound and for silence
_CONSTANT_VARIANCE = 1e-12
_CHUNK_HOPS = 1000


class WavError(Exception):
    pass


@dataclasses.dataclass
class Wav:
    rate: int
    channels: int
    samples: np.ndarray      # int16, shape (frames, channels)

    @property
    def frames(self) -> int:
        return int(self.samples.shape[0])


def read_wav(path: str) -> Wav:
    """Maps a 16-bit PCM WAV file. Chunks other than 'fmt ' and 'data' are skipped. When the
    data chunk's size is 0, 0xFFFFFFFF or runs past the end of the file (a writer that did not
    go back to fill it in), the data is taken to the end of the file, whole frames only."""
    with open(path, "rb") as f:
        head = f.read(12)
        if len(head) < 12 or head[0:4] != b"RIFF" or head[8:12] != b"WAVE":
            raise WavError(f"{path}: not a RIFF WAVE file")
        f.seek(0, 2)
        file_size = f.tell()
        position = 12
        fmt = None
        while position + 8 <= file_size:
            f.seek(position)
            chunk_id, chunk_size = struct.unpack("<4sI", f.read(8))
            body = position + 8
            if chunk_id == b"fmt ":
                fmt = f.read(min(chunk_size, 40))
            elif chunk_id == b"data":
                if fmt is None:
                    raise WavError(f"{path}: data chunk before the fmt chunk")
                rate, channels = _check_format(path, fmt)
                available = file_size - body
                size = chunk_size
                if size in (0, 0xFFFFFFFF) or size > available:
                    size = available
                frames = size // (2 * channels)
                if frames == 0:
                    samples = np.zeros((0, channels), dtype="<i2")
                else:
                    samples = np.memmap(path, dtype="<i2", mode="r", offset=body,
                                        shape=(frames, channels))
                return Wav(rate, channels, samples)
            if chunk_size == 0xFFFFFFFF:
                break
            position = body + chunk_size + (chunk_size & 1)
        raise WavError(f"{path}: no data chunk")


def _check_format(path: str, fmt: bytes) -> tuple[int, int]:
    if len(fmt) < 16:
        raise WavError(f"{path}: fmt chunk too short")
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE and len(fmt) >= 26:       # WAVE_FORMAT_EXTENSIBLE: the subformat's tag
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag != 1 or bits != 16 or channels < 1:
        raise WavError(f"{path}: not 16-bit PCM (format {tag}, {bits} bits, {channels} channels)")
    return rate, channels


@dataclasses.dataclass
class Analysis:
    rate: int
    frames: int
    first_sound_frame: Optional[int]     # None: silent
    log_envelope: np.ndarray

    @property
    def duration(self) -> float:
        return self.frames / self.rate if self.rate else 0.0

    @property
    def silent(self) -> bool:
        return self.first_sound_frame is None

    @property
    def first_sound(self) -> Optional[float]:
        return None if self.first_sound_frame is None else self.first_sound_frame / self.rate


def analyse(samples: np.ndarray, rate: int) -> Analysis:
    """samples: int16 (frames, channels), or float in [-1, 1). Works through the samples a
    chunk at a time, so a long memory-mapped render is never held whole as floats."""
    if samples.ndim == 1:
        samples = samples[:, None]
    scale = 32768.0 if samples.dtype.kind in "iu" else 1.0
    limit = SOUND_THRESHOLD * scale
    frames = samples.shape[0]
    hops = frames // HOP_FRAMES
    rms = np.zeros(hops)
    first = None
    chunk = _CHUNK_HOPS * HOP_FRAMES
    for start in range(0, frames, chunk):
        part = np.asarray(samples[start:start + chunk])
        if first is None:
            magnitude = np.abs(part.astype(np.int32) if scale != 1.0 else part)
            loud = np.flatnonzero(magnitude.max(axis=1) > limit)
            if loud.size:
                first = start + int(loud[0])
        whole = (part.shape[0] // HOP_FRAMES) * HOP_FRAMES
        if whole == 0:
            continue
        mono = part[:whole].astype(np.float64).mean(axis=1) / scale
        h0 = start // HOP_FRAMES
        rms[h0:h0 + whole // HOP_FRAMES] = np.sqrt((mono.reshape(-1, HOP_FRAMES) ** 2).mean(axis=1))
    return Analysis(rate, frames, first, log_envelope_from_rms(rms))


def log_envelope_from_rms(rms: np.ndarray) -> np.ndarray:
    peak = float(rms.max()) if rms.size else 0.0
    env = rms / peak if peak > 0 else rms
    return np.log(env + LOG_FLOOR)


def _pearson(a: np.ndarray, b: np.ndarray) -> float:
    a = a - a.mean()
    b = b - b.mean()
    va = float(np.dot(a, a))
    vb = float(np.dot(b, b))
    if va <= _CONSTANT_VARIANCE * a.size or vb <= _CONSTANT_VARIANCE * b.size:
        return 0.0
    return float(np.dot(a, b) / np.sqrt(va * vb))


@dataclasses.dataclass
class WindowMatch:
    start_hop: int           # in the reference
    offset_hops: int         # where it matched in the other: other hop = reference hop + offset
    correlation: float


def match_windows(reference: np.ndarray, other: np.ndarray) -> list[WindowMatch]:
    matches = []
    previous = 0
    for start in range(0, reference.size, WINDOW_HOPS):
        window = reference[start:start + WINDOW_HOPS]
        if window.size < MIN_OVERLAP_HOPS or window.var() <= _CONSTANT_VARIANCE:
            continue
        best = None
        for offset in sorted(range(previous - SEARCH_HOPS, previous + SEARCH_HOPS + 1),
                             key=lambda o: abs(o - previous)):
            lo = max(start, -offset)                       # reference hops whose partner exists
            hi = min(start + window.size, other.size - offset)
            if hi - lo < MIN_OVERLAP_HOPS:
                continue
            r = _pearson(reference[lo:hi], other[lo + offset:hi + offset])
            if best is None or r > best.correlation:
                best = WindowMatch(start, offset, r)
        if best is not None:
            matches.append(best)
            previous = best.offset_hops
    return matches


def agreement(reference: np.ndarray, other: np.ndarray) -> Optional[float]:
    """The median over the reference's windows of the best correlation with other; None when
    no window varies and overlaps the other render."""
    matches = match_windows(reference, other)
    if not matches:
        return None
    return float(np.median([m.correlation for m in matches]))
