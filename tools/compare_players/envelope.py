"""Reading 16-bit PCM WAV renders and comparing their loudness envelopes.

The envelope of a render is the RMS of the mean of its channels in non-overlapping hops of
HOP_FRAMES frames (50 ms at 44100 Hz; a last, partial hop is dropped), divided by the peak of
that envelope (not of the samples), then taken as log(envelope + LOG_FLOOR). A render that is
all zeros keeps an envelope of zeros, so its log-envelope is constant.

agreement(reference, other) follows the reference log-envelope through the other in windows of
10 s (window_match.py: each window at its best offset within 0.5 s of where the window before
matched) and takes the median of the windows' best Pearson correlations.
  - A reference window whose log-envelope is constant (zero variance) is skipped; when every
    window is skipped the agreement is None.
  - Windows that do not overlap the other render by a second are skipped: a render that stops
    early is told by its duration, and the agreement measures how the two sound where both play.
  - An overlap where the other render is constant (a silent render) correlates 0.
"""

from __future__ import annotations

import dataclasses
import struct
from typing import Optional

import numpy as np

import window_match
from window_match import WindowMatch  # noqa: F401  (the matches' type, for the callers)

HOP_FRAMES = 2205            # 50 ms at 44100 Hz
WINDOW_HOPS = window_match.WINDOW_HOPS
SEARCH_HOPS = window_match.SEARCH_HOPS
MIN_OVERLAP_HOPS = window_match.MIN_OVERLAP_HOPS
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


def _varies(window: np.ndarray) -> bool:
    return float(window.var()) > _CONSTANT_VARIANCE


def match_windows(reference: np.ndarray, other: np.ndarray) -> list[WindowMatch]:
    return window_match.match_windows(reference, other, _pearson, _varies)


def agreement(reference: np.ndarray, other: np.ndarray) -> Optional[float]:
    """The median over the reference's windows of the best correlation with other; None when
    no window varies and overlaps the other render."""
    return window_match.median_correlation(match_windows(reference, other))
