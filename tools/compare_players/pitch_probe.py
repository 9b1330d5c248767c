#!/usr/bin/python3
"""Measures the pitch of every note modplay, openmpt123 and xmp play, against each other and
against the formats' own formulas.

  pitch_probe.py [--modplay build/bin/modplay] [--out DIR] [--notes N] [--worst N]

It writes small modules itself (probe_modules.py: a looped sine sample, one note at a time,
0.48 s each): MOD with every finetune (-8..7) over ProTracker's three octaves; XM in linear and
in Amiga-frequency mode with finetunes -128..112 in steps of 16, 127 and a few between the
steps, and relative notes -24..24 at finetune 0, every note 1..96 that stays in range; S3M with
several C2 speeds (8363, 8000, 22050, 44100 and odd ones), C-0 to B-7. Each is rendered by
every player there is, with compare_players' command lines (players.py), and each note's
frequency is measured over its steady middle (measure_frequency: a sine fitted by least
squares), to a small fraction of a cent.

Deviations are in cents: ours and xmp against openmpt123, and each player against the
formula (MOD: the PAL clock 3546895 Hz over the note's period without rounding, 856 at C-1 and
finetune 0, an eighth of a semitone a finetune step; XM: 8363 Hz at C-4, plus the relative note
and finetune / 128 semitones; S3M: the C2 speed at C-4), so the period tables' rounding shows
in the players' deviation from the formula. --notes N takes N notes of each module (spread
over it), for a quick check that the probe runs; --by-setting adds each finetune's (each C2
speed's) figures. A player that is not installed is left out (--require-peers: an error).
"""

from __future__ import annotations

import argparse
import dataclasses
import math
import os
import sys
from typing import Optional

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import envelope  # noqa: E402
import players  # noqa: E402
import probe_runs  # noqa: E402
import probe_modules as pm  # noqa: E402

MOD_FINETUNES = list(range(-8, 8))
XM_SETTINGS = ([(f, 0) for f in range(-128, 128, 16)] + [(127, 0), (-1, 0), (5, 0), (-77, 0)]
               + [(0, r) for r in (-24, -12, -1, 1, 12, 24)])
S3M_C2SPDS = [8363, 8000, 22050, 44100, 9999, 12345, 33333]
MEASURED = (0.15, 0.9)       # the stretch of a note measured, as fractions of its length
SILENT_RMS = 1e-3


@dataclasses.dataclass
class Probe:
    name: str                # "MOD", "XM linear", ...
    file_name: str
    notes: list[pm.Note]
    data: bytes


def probes(notes_each: Optional[int]) -> list[Probe]:
    def pick(notes: list[pm.Note]) -> list[pm.Note]:
        if notes_each is None or notes_each >= len(notes):
            return notes
        index = np.linspace(0, len(notes) - 1, notes_each).round().astype(int)
        return [notes[i] for i in index]

    mod = pick(pm.mod_notes(MOD_FINETUNES))
    xm = pick(pm.xm_notes(XM_SETTINGS))
    s3m = pick(pm.s3m_notes(S3M_C2SPDS))
    return [Probe("MOD", "probe.mod", mod, pm.write_mod(mod, MOD_FINETUNES)),
            Probe("XM linear", "probe-linear.xm", xm, pm.write_xm(xm, XM_SETTINGS, True)),
            Probe("XM Amiga", "probe-amiga.xm", xm, pm.write_xm(xm, XM_SETTINGS, False)),
            Probe("S3M", "probe.s3m", s3m, pm.write_s3m(s3m, S3M_C2SPDS))]


# ---------------------------------------------------------------------------------------------
# Measuring

def measure_frequency(x: np.ndarray, rate: int) -> Optional[float]:
    """The frequency (Hz) of the strongest tone of x, a steady stretch, or None for silence.
    The spectrum's peak (Hann window, zero-padded, parabolic on the log magnitude) finds the
    tone; the phase of its analytic signal (the band a third of its frequency each way),
    fitted by a line, brings that within a cent or so; a least-squares fit of a sine and an
    offset, its frequency refined by Gauss-Newton steps, brings it to a thousandth of a cent
    on a pure tone (a mixer's staircase without interpolation, at 40 Hz: about 0.1 cent)."""
    x = np.asarray(x, dtype=np.float64)
    x = x - x.mean()
    n = x.size
    if n < 64 or math.sqrt(float(np.mean(x * x))) < SILENT_RMS:
        return None
    return _fitted(x, rate, _phase_slope(x, rate, _spectral_peak(x, rate)))


def _spectral_peak(x: np.ndarray, rate: int) -> float:
    size = 1 << (int(math.ceil(math.log2(x.size))) + 2)
    magnitude = np.abs(np.fft.rfft(x * np.hanning(x.size), size))
    magnitude[:int(math.ceil(15.0 * size / rate))] = 0.0          # under 15 Hz: not a note
    k = float(np.argmax(magnitude))
    i = int(k)
    if 0 < i < magnitude.size - 1:
        a, b, c = np.log(magnitude[i - 1:i + 2] + 1e-300)
        k += 0.5 * (a - c) / (a - 2 * b + c)
    return k * rate / size


def _phase_slope(x: np.ndarray, rate: int, coarse: float) -> float:
    n = x.size
    freqs = np.fft.fftfreq(n, 1.0 / rate)
    width = max(coarse / 3.0, 4.0 * rate / n)
    distance = np.abs(freqs - coarse) / width
    band = np.where((freqs > 0) & (distance < 1.0), 0.5 + 0.5 * np.cos(np.pi * distance), 0.0)
    analytic = np.fft.ifft(np.fft.fft(x) * band)
    trim = int(0.15 * n)
    phase = np.unwrap(np.angle(analytic[trim:n - trim]))
    return float(np.polyfit(np.arange(phase.size) / rate, phase, 1)[0] / (2.0 * np.pi))


def _fitted(x: np.ndarray, rate: int, frequency: float) -> float:
    t = (np.arange(x.size) - 0.5 * x.size) / rate
    ones = np.ones_like(t)
    for _ in range(4):
        w = 2.0 * np.pi * frequency
        c, s = np.cos(w * t), np.sin(w * t)
        a, b, _ = _least_squares(np.stack([c, s, ones]), x)
        residual = x - a * c - b * s
        slope = t * (b * c - a * s)                 # d(model)/dw
        step = _least_squares(np.stack([c, s, ones, slope]), residual)[3]
        frequency += step / (2.0 * np.pi)
        if abs(step) < 1e-10 * w:
            break
    return float(frequency)


def _least_squares(columns: np.ndarray, y: np.ndarray) -> np.ndarray:
    """The coefficients of the rows of columns that best make y (normal equations: the columns
    are few and far from dependent)."""
    return np.linalg.solve(columns @ columns.T, columns @ y)


def note_frequencies(wav_path: str, notes: list[pm.Note]) -> list[Optional[float]]:
    wave = envelope.read_wav(wav_path)
    if wave.rate != players.RATE:
        raise envelope.WavError(f"{wav_path}: rate {wave.rate}, not {players.RATE}")
    mono = np.asarray(wave.samples).astype(np.float64).mean(axis=1) / 32768.0
    loud = np.flatnonzero(np.abs(mono) > envelope.SOUND_THRESHOLD)
    if not loud.size:
        return [None] * len(notes)
    start = int(loud[0])          # the first note's first frame
    found = []
    for k in range(len(notes)):
        lo = start + k * pm.NOTE_FRAMES + int(MEASURED[0] * pm.NOTE_FRAMES)
        hi = start + k * pm.NOTE_FRAMES + int(MEASURED[1] * pm.NOTE_FRAMES)
        found.append(measure_frequency(mono[lo:hi], wave.rate) if hi <= mono.size else None)
    return found


def cents(f: Optional[float], reference: Optional[float]) -> Optional[float]:
    if f is None or reference is None or f <= 0 or reference <= 0:
        return None
    return 1200.0 * math.log2(f / reference)


# ---------------------------------------------------------------------------------------------
# Rendering

def render_probe(probe: Probe, player: str, tools: dict, folder: str) -> dict:
    """Renders the probe's module (written in folder) with player and measures its notes."""
    seconds = len(probe.notes) * pm.NOTE_FRAMES / players.RATE + 5.0
    return probe_runs.render_and_measure(os.path.join(folder, probe.file_name), player, tools, seconds,
                                         "frequencies", lambda wav: note_frequencies(wav, probe.notes))


def stats(values: list[Optional[float]]) -> dict:
    present = [abs(v) for v in values if v is not None]
    return {"notes": len(present), "max": max(present) if present else None,
            "mean": float(np.mean(present)) if present else None}


fmt = probe_runs.fmt
SHORT = probe_runs.SHORT


def deviations(probe: Probe, measured: dict) -> dict[str, list[Optional[float]]]:
    """Cents by comparison ("ours - openmpt123", "xmp - formula", ...) and note."""
    hz = {p: measured[p].get("frequencies") or [None] * len(probe.notes) for p in measured}
    ref = hz.get(players.REFERENCE, [None] * len(probe.notes))
    theory = [n.tone_hz for n in probe.notes]
    rows = {}
    for p in hz:
        if p != players.REFERENCE:
            rows[f"{p} - {players.REFERENCE}"] = [cents(a, b) for a, b in zip(hz[p], ref)]
    for p in hz:
        rows[f"{p} - formula"] = [cents(a, b) for a, b in zip(hz[p], theory)]
    return rows


def short(comparison: str) -> str:
    player, other = comparison.split(" - ")
    return f"{SHORT[player]}-{'f' if other == 'formula' else SHORT[other]}"


def report(probe: Probe, measured: dict, args, out) -> dict:
    rows = deviations(probe, measured)
    hz = {p: measured[p].get("frequencies") or [None] * len(probe.notes) for p in measured}
    ref = hz.get(players.REFERENCE, [None] * len(probe.notes))
    theory = [n.tone_hz for n in probe.notes]
    print(f"\n{probe.name}: {len(probe.notes)} notes", file=out)
    for p in measured:
        if "error" in measured[p]:
            print(f"  {p}: {measured[p]['error']}", file=out)
    print(f"  {'cents':<24}{'notes':>6}{'max |dev|':>11}{'mean |dev|':>12}", file=out)
    summary = {}
    for name, values in rows.items():
        s = stats(values)
        summary[name] = s
        print(f"  {name:<24}{s['notes']:>6}{fmt(s['max'], '.2f'):>11}{fmt(s['mean'], '.3f'):>12}",
              file=out)
    key = f"ours - {players.REFERENCE}"
    if key not in rows:
        key = next(iter(rows), None)
    if key is None:
        return {"summary": summary, "notes": []}
    if args.by_setting:
        print_by_setting(probe, rows, key, out)
    order = sorted((i for i, v in enumerate(rows[key]) if v is not None),
                   key=lambda i: -abs(rows[key][i]))[:args.worst]
    if order:
        print(f"  worst by {key} (cents):", file=out)
        print(f"    {'note':<26}{'formula Hz':>11}{'mpt Hz':>10}"
              + "".join(f"{short(c):>9}" for c in rows), file=out)
        for i in order:
            print(f"    {probe.notes[i].label:<26}{fmt(theory[i], '.2f'):>11}"
                  f"{fmt(ref[i], '.2f'):>10}" + "".join(f"{fmt(rows[c][i]):>9}" for c in rows),
                  file=out)
    return {"summary": summary,
            "notes": [{"label": n.label, "formula_hz": theory[i],
                       **{f"{p}_hz": hz[p][i] for p in hz},
                       **{c: rows[c][i] for c in rows}} for i, n in enumerate(probe.notes)]}


def print_by_setting(probe: Probe, rows: dict, key: str, out) -> None:
    """Max and mean |deviation| of key for each instrument's setting (finetune, C2 speed)."""
    settings: dict[str, list[int]] = {}
    for i, note in enumerate(probe.notes):
        settings.setdefault(note.label.rsplit(" ", 1)[0], []).append(i)
    print(f"  {key} by setting (max / mean |cents|):", file=out)
    for setting, index in settings.items():
        s = stats([rows[key][i] for i in index])
        print(f"    {setting:<24}{fmt(s['max'], '.2f'):>8} / {fmt(s['mean'], '.3f')}", file=out)


def main(argv: list[str]) -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(description="Measure the pitch of every note of small probe "
                                            "modules as modplay, openmpt123 and xmp play them.")
    probe_runs.add_player_options(p, root)
    p.add_argument("--notes", type=int, help="only this many notes of each module")
    p.add_argument("--worst", type=int, default=8, help="notes in each table of the worst")
    p.add_argument("--by-setting", action="store_true",
                   help="also each finetune's (C2 speed's) deviation of ours from openmpt123")
    args = p.parse_args(argv)
    found = probe_runs.players_present("pitch_probe", args)
    if found is None:
        return 2
    tools, present = found
    cases = probes(args.notes)
    runs = probe_runs.render_all("pitch-probe", cases, present,
                                 lambda probe, q, folder: render_probe(probe, q, tools, folder))
    results = {probe.name: report(probe, probe_runs.measured_by_player(runs, probe), args, sys.stdout)
               for probe in cases}
    probe_runs.write_out(args.out, cases, results)
    # A render that failed, or in which no note could be measured, fails the probe.
    failed = probe_runs.nothing_measured("pitch_probe", runs, "frequencies")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
