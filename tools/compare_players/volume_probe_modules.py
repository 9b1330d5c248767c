"""Small MOD, XM and S3M files for probing loudness: one looped sine sample, and one note at a
time at every volume 0..64 and a few pans, each held for ROWS_PER_NOTE rows at speed 6 and
tempo 125 (882 frames a tick at 44100 Hz, so a note lasts NOTE_FRAMES frames exactly).

A Step names what one probe note plays: its volume (0..64) and its pan (a label and the
format's own parameter). Each pan's notes run from volume 64 down to 0, so every pan's first
note is its loudest and the render's first sound is the module's first note.
"""

from __future__ import annotations

import dataclasses
import struct
from typing import Optional

import numpy as np

from probe_modules import sine, _name, _chunks  # noqa: F401 (shared with the pitch probe)

SPEED = 6
TEMPO = 125
ROWS_PER_NOTE = 2
NOTE_FRAMES = ROWS_PER_NOTE * SPEED * 882        # 0.24 s at 44100 Hz
VOLUMES = list(range(64, -1, -1))
POINTS = 16                                      # sine points a cycle: 523 Hz at C-4, 8363 Hz

# Pans by format: a label (-64 left .. +64 right, as the player's own pan) and the format's
# parameter. None: the channel's own pan (no panning effect).
XM_PANS = [("-64", 0x00), ("-42", 0x2B), ("-21", 0x55), ("0", 0x80), ("+21", 0xAA),
           ("+42", 0xD5), ("+64", 0xFF)]
# MOD 8xx from 00 (left) to 80 (right), as modplay and openmpt123 take it.
MOD_PANS = [("channel", None), ("-64", 0x00), ("0", 0x40), ("+64", 0x80)]
# S8x: 16 positions from left to right.
S3M_PANS = [("-64", 0x0), ("-40", 0x2), ("-24", 0x4), ("0", 0x7), ("+24", 0xA),
            ("+40", 0xC), ("+64", 0xF)]


@dataclasses.dataclass
class Step:
    volume: int
    pan: str
    parameter: Optional[int]
    row: int = 0             # the song row its note starts on (set by the writers)

    @property
    def label(self) -> str:
        return f"pan {self.pan} vol {self.volume}"


def steps(pans: list[tuple[str, Optional[int]]]) -> list[Step]:
    return [Step(v, label, parameter) for label, parameter in pans for v in VOLUMES]


def _patterns(items: list[Step], rows: int = 64) -> list[list]:
    """The cells of one channel, a note and ROWS_PER_NOTE - 1 empty rows a step; sets each
    step's row."""
    cells = []
    for item in items:
        item.row = len(cells)
        cells.append(item)
        cells += [None] * (ROWS_PER_NOTE - 1)
    return _chunks(cells, rows)


# ---------------------------------------------------------------------------------------------
# XM: 2 channels, notes on channel 1 (C-4, volume column, 8xx), global volume and the
# instrument's volume envelope as asked

@dataclasses.dataclass
class XmOptions:
    global_volume: int = 64          # Gxx on the first row when below 64
    envelope_level: Optional[int] = None   # a held volume envelope at this level (0..64)


def write_xm(items: list[Step], options: XmOptions = XmOptions()) -> bytes:
    channels = 2
    patterns = _patterns(items)
    header = struct.pack("<IHHHHHHHH", 276, len(patterns), 0, channels, len(patterns), 1, 1,
                         SPEED, TEMPO)
    header += bytes(range(len(patterns))).ljust(256, b"\0")
    out = (b"Extended Module: " + _name("volume probe", 20) + b"\x1a" + _name("probe", 20)
           + struct.pack("<H", 0x0104) + header)
    for k, pattern in enumerate(patterns):
        data = b""
        for r, step in enumerate(pattern + [None] * (64 - len(pattern))):
            if step is None:
                data += bytes(5)
            else:
                data += bytes([49, 1, 0x10 + step.volume, 8, step.parameter])
            if k == 0 and r == 0 and options.global_volume < 64:
                data += bytes([0, 0, 0, 0x10, options.global_volume])      # G on channel 2
            else:
                data += bytes(5 * (channels - 1))
        out += struct.pack("<IBHH", 9, 0, 64, len(data)) + data
    out += _xm_instrument(options)
    return out


def _xm_instrument(options: XmOptions) -> bytes:
    sample = sine(POINTS)
    deltas = np.diff(np.frombuffer(sample, dtype=np.int8).astype(np.int16),
                     prepend=0).astype(np.int8).tobytes()
    envelope = bytes(48)
    points, envelope_type = 0, 0
    if options.envelope_level is not None:
        level = options.envelope_level
        envelope = struct.pack("<4H", 0, level, 100, level).ljust(48, b"\0")
        points, envelope_type = 2, 0x03                          # on, sustain at point 0
    instrument = struct.pack("<I", 263) + _name("sine", 22)
    instrument += struct.pack("<BHI", 0, 1, 40) + bytes(96)            # every key: sample 1
    instrument += envelope + bytes(48)
    instrument += bytes([points, 0, 0, 0, 0, 0, 0, 0, envelope_type, 0, 0, 0, 0, 0])
    instrument += struct.pack("<H", 0)                                  # fadeout
    out = instrument.ljust(263, b"\0")
    out += struct.pack("<IIIBbBBbB", len(sample), 0, len(sample), 64, 0, 1, 128, 0, 0)
    return out + _name("sine", 22) + deltas


# ---------------------------------------------------------------------------------------------
# MOD: 4 channels ("M.K."), notes on channel 1 (period 428 and Cxx). A cell has one effect,
# so a pan (8xx) takes a row of its own before its steps, where the note before sounds on.

def mod_rows(items: list[Step]) -> list[Optional[tuple[int, int]]]:
    """Channel 1's rows as (effect, parameter) with a note, (effect, parameter, None) for a
    pan row, or None; sets each step's row."""
    rows: list = []
    pan = None
    for step in items:
        if step.parameter is not None and step.parameter != pan:
            rows.append((0x8, step.parameter, None))
            pan = step.parameter
        step.row = len(rows)
        rows.append((0xC, step.volume))
        rows += [None] * (ROWS_PER_NOTE - 1)
    return rows


def write_mod(items: list[Step]) -> bytes:
    data = sine(POINTS)
    words = len(data) // 2
    headers = _name("sine", 22) + struct.pack(">HBBHH", words, 0, 64, 0, words)
    headers += (bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    patterns = _chunks(mod_rows(items), 64)
    if len(patterns) > 64:
        raise ValueError("too many steps for one MOD")
    body = b""
    for pattern in patterns:
        for row in pattern + [None] * (64 - len(pattern)):
            if row is None:
                body += bytes(4)
            elif len(row) == 3:
                body += struct.pack(">BBBB", 0, 0, row[0], row[1])
            else:
                body += struct.pack(">BBBB", 428 >> 8, 428 & 0xFF, 0x10 | row[0], row[1])
            body += bytes(12)                       # channels 2 to 4
    orders = bytes(range(len(patterns))).ljust(128, b"\0")
    return (_name("volume probe", 20) + headers + bytes([len(patterns), 127]) + orders
            + b"M.K." + body + data)


# ---------------------------------------------------------------------------------------------
# S3M: notes on channel 1 (C-4, the volume column and S8x)

def write_s3m(items: list[Step]) -> bytes:
    patterns = _patterns(items)
    orders = list(range(len(patterns)))
    if len(orders) % 2:
        orders.append(0xFF)
    header_size = 0x60 + len(orders) + 2 + 2 * len(patterns)
    instrument_at = (header_size + 15) // 16 * 16
    position = instrument_at + 80
    blobs = []
    for pattern in patterns:
        data = b""
        for step in pattern + [None] * (64 - len(pattern)):
            if step is not None:
                data += bytes([0x20 | 0x40 | 0x80, 0x40, 1, step.volume, 19, 0x80 | step.parameter])
            data += b"\0"
        blobs.append(struct.pack("<H", len(data) + 2) + data)
    pattern_at = []
    for blob in blobs:
        position = (position + 15) // 16 * 16
        pattern_at.append(position)
        position += len(blob)
    sample = sine(POINTS, unsigned=True)
    sample_at = (position + 15) // 16 * 16
    out = bytearray(sample_at + len(sample))
    channels = bytes([0, 8]) + bytes([255] * 30)
    head = (_name("volume probe", 28) + b"\x1a" + bytes([16, 0, 0])
            + struct.pack("<HHHHHH", len(orders), 1, len(patterns), 0, 0x1320, 2)
            + b"SCRM" + bytes([64, SPEED, TEMPO, 0xB0, 0, 0]) + bytes(8) + bytes(2) + channels)
    head += bytes(orders) + struct.pack("<H", instrument_at // 16)
    head += b"".join(struct.pack("<H", p // 16) for p in pattern_at)
    out[0:len(head)] = head
    memseg = sample_at // 16
    out[instrument_at:instrument_at + 80] = (
        bytes([1]) + _name("sine.smp", 12) + bytes([memseg >> 16]) + struct.pack("<H", memseg & 0xFFFF)
        + struct.pack("<III", len(sample), 0, len(sample)) + bytes([64, 0, 0, 1])
        + struct.pack("<I", 8363) + bytes(12) + _name("sine", 28) + b"SCRS")
    for at, blob in zip(pattern_at, blobs):
        out[at:at + len(blob)] = blob
    out[sample_at:] = sample
    return bytes(out)
