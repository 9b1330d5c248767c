"""Small MOD, XM and S3M files for probing pitch: a looped sine sample per instrument and one
note at a time, each held for ROWS_PER_NOTE rows at speed 6 and tempo 125 (882 frames a tick at
44100 Hz, so a note lasts NOTE_FRAMES frames exactly).

A Note names what one probe note plays: the instrument (from 1), the note in the format's own
terms and the sample playing frequency it should have in theory (Hz; None where the format
gives no formula). The sine has POINTS points a cycle, so the tone is that frequency / POINTS.
"""

from __future__ import annotations

import dataclasses
import math
import struct
from typing import Optional

import numpy as np

SPEED = 6
TEMPO = 125
ROWS_PER_NOTE = 4
NOTE_FRAMES = ROWS_PER_NOTE * SPEED * 882        # 0.48 s at 44100 Hz
CYCLES = 32                                      # sine cycles in a sample, all of it looped
PAL_CLOCK = 3546895.0                            # Amiga PAL: sample rate = clock / period
XM_C4_RATE = 8363.0
# ProTracker's periods at finetune 0 for its three octaves, C-1 to B-3.
MOD_PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


@dataclasses.dataclass
class Note:
    instrument: int          # from 1
    key: int                 # MOD: the period; XM: note 1..96; S3M: 12 * octave + semitone
    label: str               # for the tables: the setting and the note, such as "ft -3 C-2"
    theory_hz: Optional[float]   # the sample's playing rate in theory
    points: int              # sine points a cycle in the instrument's sample

    @property
    def tone_hz(self) -> Optional[float]:
        return None if self.theory_hz is None else self.theory_hz / self.points


def sine(points: int, unsigned: bool = False) -> bytes:
    """CYCLES cycles of a sine, 8-bit, full scale but one step."""
    n = np.arange(points * CYCLES)
    values = np.round(126.0 * np.sin(2.0 * np.pi * n / points)).astype(np.int16)
    if unsigned:
        return (values + 128).astype(np.uint8).tobytes()
    return values.astype(np.int8).tobytes()


def _name(text: str, size: int) -> bytes:
    return text.encode("ascii")[:size].ljust(size, b"\0")


def _chunks(items: list, size: int) -> list[list]:
    return [items[i:i + size] for i in range(0, len(items), size)] or [[]]


# ---------------------------------------------------------------------------------------------
# MOD: 31 samples, 4 channels ("M.K."), notes on channel 1

def mod_note_label(index: int) -> str:
    return f"{NOTE_NAMES[index % 12]}{index // 12 + 1}"


def mod_notes(finetunes: list[int], points: int = 16) -> list[Note]:
    notes = []
    for i, finetune in enumerate(finetunes):
        for index, period in enumerate(MOD_PERIODS):
            ideal_period = 856.0 * 2.0 ** (-(index + finetune / 8.0) / 12.0)
            notes.append(Note(i + 1, period, f"ft {finetune:+d} {mod_note_label(index)}",
                              PAL_CLOCK / ideal_period, points))
    return notes


def write_mod(notes: list[Note], finetunes: list[int], points: int = 16) -> bytes:
    if len(finetunes) > 31:
        raise ValueError("a MOD holds 31 samples")
    data = sine(points)
    words = len(data) // 2
    headers = b""
    for i in range(31):
        if i < len(finetunes):
            headers += (_name(f"sine ft {finetunes[i]}", 22)
                        + struct.pack(">HBBHH", words, finetunes[i] & 0x0F, 64, 0, words))
        else:
            headers += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    rows = []
    for k, note in enumerate(notes):
        for r in range(ROWS_PER_NOTE):
            effect = (0xF, SPEED) if k == 0 and r == 0 else (0, 0)
            if r == 0:
                rows.append((note.key, note.instrument) + effect)
            else:
                rows.append((0, 0) + effect)
    patterns = _chunks(rows, 64)
    if len(patterns) > 64:
        raise ValueError("too many notes for one MOD")
    body = b""
    for pattern in patterns:
        for row in pattern + [(0, 0, 0, 0)] * (64 - len(pattern)):
            period, sample, effect, param = row
            body += struct.pack(">BBBB", (sample & 0xF0) | (period >> 8), period & 0xFF,
                                ((sample & 0x0F) << 4) | effect, param)
            body += bytes(12)                       # channels 2 to 4
    orders = bytes(range(len(patterns))).ljust(128, b"\0")
    return (_name("pitch probe", 20) + headers + bytes([len(patterns), 127]) + orders
            + b"M.K." + body + data * len(finetunes))


# ---------------------------------------------------------------------------------------------
# XM: 2 channels, notes on channel 1, an instrument a setting

def xm_note_label(note: int) -> str:
    return f"{NOTE_NAMES[(note - 1) % 12]}{(note - 1) // 12}"


def xm_notes(settings: list[tuple[int, int]], points: int = 16) -> list[Note]:
    """settings: (finetune -128..127, relative note) an instrument; every note 1..96 whose
    note + relative note stays in 1..96."""
    notes = []
    for i, (finetune, relative) in enumerate(settings):
        for note in range(1, 97):
            if not 1 <= note + relative <= 96:
                continue
            semitones = note + relative - 49 + finetune / 128.0
            notes.append(Note(i + 1, note, f"ft {finetune:+d} rel {relative:+d} "
                              f"{xm_note_label(note)}",
                              XM_C4_RATE * 2.0 ** (semitones / 12.0), points))
    return notes


def write_xm(notes: list[Note], settings: list[tuple[int, int]], linear: bool,
             points: int = 16) -> bytes:
    channels = 2
    rows = []
    for note in notes:
        rows.append((note.key, note.instrument))
        rows += [(0, 0)] * (ROWS_PER_NOTE - 1)
    patterns = _chunks(rows, 64)
    if len(patterns) > 256 or len(settings) > 128:
        raise ValueError("too many notes or settings for one XM")
    header = struct.pack("<IHHHHHHHH", 276, len(patterns), 0, channels, len(patterns),
                         len(settings), 1 if linear else 0, SPEED, TEMPO)
    header += bytes(range(len(patterns))).ljust(256, b"\0")
    out = (b"Extended Module: " + _name("pitch probe", 20) + b"\x1a" + _name("probe", 20)
           + struct.pack("<H", 0x0104) + header)
    for pattern in patterns:
        data = b""
        for note, instrument in pattern:
            data += bytes([note, instrument, 0, 0, 0]) + bytes(5 * (channels - 1))
        out += struct.pack("<IBHH", 9, 0, len(pattern), len(data)) + data
    sample = sine(points)
    deltas = np.diff(np.frombuffer(sample, dtype=np.int8).astype(np.int16),
                     prepend=0).astype(np.int8).tobytes()
    for finetune, relative in settings:
        instrument = struct.pack("<I", 263) + _name(f"ft {finetune} rel {relative}", 22)
        instrument += struct.pack("<BHI", 0, 1, 40) + bytes(96)          # every key: sample 1
        instrument += bytes(48 + 48) + bytes(2 + 6 + 2 + 4) + struct.pack("<H", 0)
        out += instrument.ljust(263, b"\0")
        out += struct.pack("<IIIBbBBbB", len(sample), 0, len(sample), 64, finetune, 1, 128,
                           relative, 0) + _name("sine", 22)
        out += deltas
    return out


# ---------------------------------------------------------------------------------------------
# S3M: notes on channel 1, an instrument a C2 speed

def s3m_note_label(key: int) -> str:
    return f"{NOTE_NAMES[key % 12]}{key // 12}"


def s3m_points(c2spd: int) -> int:
    """Points a cycle that keep B-7 under 16 kHz and C-0 above 20 Hz."""
    return 16 * max(1, 2 ** round(math.log2(c2spd / 8363.0)))


def s3m_notes(c2spds: list[int]) -> list[Note]:
    notes = []
    for i, c2spd in enumerate(c2spds):
        for key in range(96):
            notes.append(Note(i + 1, key, f"c2spd {c2spd} {s3m_note_label(key)}",
                              c2spd * 2.0 ** ((key - 48) / 12.0), s3m_points(c2spd)))
    return notes


def write_s3m(notes: list[Note], c2spds: list[int]) -> bytes:
    rows = []
    for note in notes:
        rows.append(note)
        rows += [None] * (ROWS_PER_NOTE - 1)
    patterns = _chunks(rows, 64)
    orders = list(range(len(patterns)))
    if len(orders) % 2:
        orders.append(0xFF)
    header_size = 0x60 + len(orders) + 2 * len(c2spds) + 2 * len(patterns)
    position = (header_size + 15) // 16 * 16
    instrument_at = []
    for _ in c2spds:
        instrument_at.append(position)
        position += 80
    pattern_blobs = []
    for pattern in patterns:
        data = b""
        for i, note in enumerate(pattern):
            if note is not None:
                data += bytes([0x20, ((note.key // 12) << 4) | (note.key % 12), note.instrument])
            data += b"\0"
        data += b"\0" * (64 - len(pattern))
        pattern_blobs.append(struct.pack("<H", len(data) + 2) + data)
    pattern_at = []
    for blob in pattern_blobs:
        position = (position + 15) // 16 * 16
        pattern_at.append(position)
        position += len(blob)
    sample_at = []
    samples = [sine(s3m_points(c), unsigned=True) for c in c2spds]
    for sample in samples:
        position = (position + 15) // 16 * 16
        sample_at.append(position)
        position += len(sample)
    out = bytearray(position)
    channels = bytes([0, 8]) + bytes([255] * 30)
    head = (_name("pitch probe", 28) + b"\x1a" + bytes([16, 0, 0])
            + struct.pack("<HHHHHH", len(orders), len(c2spds), len(patterns), 0, 0x1320, 2)
            + b"SCRM" + bytes([64, SPEED, TEMPO, 0xB0, 0, 0]) + bytes(8) + bytes(2) + channels)
    head += bytes(orders)
    head += b"".join(struct.pack("<H", p // 16) for p in instrument_at)
    head += b"".join(struct.pack("<H", p // 16) for p in pattern_at)
    out[0:len(head)] = head
    for at, c2spd, sample, data_at in zip(instrument_at, c2spds, samples, sample_at):
        memseg = data_at // 16
        record = (bytes([1]) + _name("sine.smp", 12)
                  + bytes([memseg >> 16]) + struct.pack("<H", memseg & 0xFFFF)
                  + struct.pack("<III", len(sample), 0, len(sample))
                  + bytes([64, 0, 0, 1]) + struct.pack("<I", c2spd) + bytes(12)
                  + _name(f"sine {c2spd}", 28) + b"SCRS")
        out[at:at + 80] = record
    for at, blob in zip(pattern_at, pattern_blobs):
        out[at:at + len(blob)] = blob
    for at, sample in zip(sample_at, samples):
        out[at:at + len(sample)] = sample
    return bytes(out)
