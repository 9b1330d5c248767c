#!/usr/bin/python3
"""Measures how loud modplay, openmpt123 and xmp play each of the 65 volumes at a few pans.

  volume_probe.py [--modplay build/bin/modplay] [--out DIR] [--steps] [--only NAME] [--check]

It writes small modules itself (volume_probe_modules.py: a looped sine, one note at a time at
every volume 64..0, for each pan): MOD (Cxx; 8xx, and the channel's own pan), XM (the volume
column and 8xx; also with global volume 32 and with a held volume envelope at 32) and S3M (the
volume column and S8x). Each is rendered by every player there is with compare_players'
command lines (players.py), and each note's left and right RMS is measured over its steady
middle.

A note's level is given as the volume it sounds like: 64 x its RMS over the RMS of the same
pan's volume 64 on the same side, so that each player's own level and pan law drop out and
what is left is how its volumes step. Differences are in those volume steps (ours and xmp
against openmpt123), and in dB for the quietest volumes, where a step is a large part of the
level. The pan law (each pan's volume 64 against the centre's) is printed beside it.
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
import volume_probe_modules as vm  # noqa: E402

MEASURED = (0.3, 0.9)        # the stretch of a note measured, as fractions of its length
ROW_FRAMES = vm.SPEED * 882
QUIET = (1, 2, 3, 4)         # volumes reported in dB too
SIDES = ("left", "right")
CHECK_STEPS = 0.5            # --check: the most a volume of ours may sound from itself


@dataclasses.dataclass
class Probe:
    name: str
    file_name: str
    steps: list[vm.Step]
    data: bytes


def probes() -> list[Probe]:
    out = []
    for name, file_name, pans, write in (
            ("MOD", "volume.mod", vm.MOD_PANS, vm.write_mod),
            ("XM", "volume.xm", vm.XM_PANS, vm.write_xm),
            ("XM global 32", "volume-global.xm", vm.XM_PANS,
             lambda s: vm.write_xm(s, vm.XmOptions(global_volume=32))),
            ("XM envelope 32", "volume-envelope.xm", vm.XM_PANS,
             lambda s: vm.write_xm(s, vm.XmOptions(envelope_level=32))),
            ("S3M", "volume.s3m", vm.S3M_PANS, vm.write_s3m)):
        steps = vm.steps(pans)
        out.append(Probe(name, file_name, steps, write(steps)))
    return out


# ---------------------------------------------------------------------------------------------
# Measuring

def side_levels(wav_path: str, steps: list[vm.Step]) -> list[Optional[tuple[float, float]]]:
    """Each note's (left, right) RMS, the mean taken out, in full scale; None past the end."""
    wave = envelope.read_wav(wav_path)
    if wave.rate != players.RATE:
        raise envelope.WavError(f"{wav_path}: rate {wave.rate}, not {players.RATE}")
    x = np.asarray(wave.samples).astype(np.float64) / 32768.0
    loud = np.flatnonzero(np.abs(x).max(axis=1) > envelope.SOUND_THRESHOLD)
    if not loud.size:
        return [None] * len(steps)
    start = int(loud[0])          # the first note's first frame
    found = []
    for step in steps:
        at = start + step.row * ROW_FRAMES
        lo, hi = at + int(MEASURED[0] * vm.NOTE_FRAMES), at + int(MEASURED[1] * vm.NOTE_FRAMES)
        if hi > x.shape[0]:
            found.append(None)
            continue
        part = x[lo:hi] - x[lo:hi].mean(axis=0)
        rms = np.sqrt(np.mean(part * part, axis=0))
        found.append((float(rms[0]), float(rms[1])))
    return found


SILENT_SIDE = 0.03           # a side this far (30 dB) under the pan's other one is not played


def sounding_volumes(steps: list[vm.Step], levels) -> dict[tuple[str, int], list[Optional[float]]]:
    """(pan, side) -> the volume each of the pan's notes sounds like, volume 64 first (None on
    a side the pan leaves silent, or all but: a player's crosstalk is not a volume)."""
    out: dict = {}
    full: dict = {}
    for step, level in zip(steps, levels):
        if level is not None and step.volume == 64:
            louder = max(level)
            for side in range(2):
                full[(step.pan, side)] = level[side] if level[side] > SILENT_SIDE * louder else None
        for side in range(2):
            key = (step.pan, side)
            reference = full.get(key)
            ok = level is not None and reference is not None and reference > 1e-6
            out.setdefault(key, []).append(64.0 * level[side] / reference if ok else None)
    return out


def pan_law(steps: list[vm.Step], levels) -> dict[tuple[str, int], Optional[float]]:
    """(pan, side) -> its volume 64's level in dB against the mean of the centre's two sides
    (None where the probe has no centre)."""
    full = {(s.pan, side): lv[side] for s, lv in zip(steps, levels)
            if lv is not None and s.volume == 64 for side in range(2)}
    centre = [full.get(("0", side)) for side in range(2)]
    if None in centre or min(centre) <= 0:
        return {key: None for key in full}
    reference = 0.5 * (centre[0] + centre[1])
    return {key: (20 * math.log10(v / reference) if v > 1e-7 else None) for key, v in full.items()}


# ---------------------------------------------------------------------------------------------
# Rendering and the report

def render_probe(probe: Probe, player: str, tools: dict, folder: str) -> dict:
    seconds = (probe.steps[-1].row + vm.ROWS_PER_NOTE) * ROW_FRAMES / players.RATE + 5.0
    return probe_runs.render_and_measure(os.path.join(folder, probe.file_name), player, tools, seconds,
                                         "levels", lambda wav: side_levels(wav, probe.steps))


fmt = probe_runs.fmt


def db(a: Optional[float], b: Optional[float]) -> Optional[float]:
    if a is None or b is None or b <= 0:
        return None
    return -99.0 if a <= 0 else 20 * math.log10(a / b)


def differences(mine: list, reference: list, volumes: list[int]) -> dict:
    """Mean and largest |difference| in volume steps over volumes 1..63, the signed mean,
    and the dB difference at each of QUIET."""
    steps = [a - b for a, b, v in zip(mine, reference, volumes)
             if a is not None and b is not None and 0 < v < 64]
    quiet = {v: db(a, b) for a, b, v in zip(mine, reference, volumes) if v in QUIET}
    return {"mean": float(np.mean(steps)) if steps else None,
            "mean_abs": float(np.mean(np.abs(steps))) if steps else None,
            "max_abs": float(np.max(np.abs(steps))) if steps else None,
            "quiet_db": quiet}


def report(probe: Probe, measured: dict, args, out) -> dict:
    print(f"\n{probe.name}: {len(probe.steps)} notes", file=out)
    for p in measured:
        if "error" in measured[p]:
            print(f"  {p}: {measured[p]['error']}", file=out)
    sounding = {p: sounding_volumes(probe.steps, r["levels"]) for p, r in measured.items()
                if "levels" in r}
    laws = {p: pan_law(probe.steps, r["levels"]) for p, r in measured.items() if "levels" in r}
    reference = sounding.get(players.REFERENCE)
    pans = list(dict.fromkeys(s.pan for s in probe.steps))
    result: dict = {"pans": {}}
    others = [p for p in sounding if p != players.REFERENCE]
    head = "".join(f"{p + ' steps':>22}{'dB at vol ' + ','.join(map(str, QUIET)):>30}"
                   for p in others)
    print(f"  {'pan':<10}{'side':<6}{'pan law dB':>26}{head}", file=out)
    print(f"  {'':<16}" + "".join(f"{vm_short(p):>8}" for p in laws) + "  "
          + "".join(f"{'mean':>7}{'|mean|':>7}{'|max|':>7}{'':>30}" for _ in others), file=out)
    for pan in pans:
        for side in range(2):
            volumes = [s.volume for s in probe.steps if s.pan == pan]
            row = f"  {pan:<10}{SIDES[side]:<6}"
            row += "".join(f"{fmt(laws[p].get((pan, side)), '+.2f'):>8}" for p in laws) + "  "
            entry = {"pan law": {p: laws[p].get((pan, side)) for p in laws}}
            for p in others:
                if reference is None:
                    continue
                d = differences(sounding[p][(pan, side)], reference[(pan, side)], volumes)
                entry[p] = d
                quiet = ",".join(fmt(d["quiet_db"].get(v), "+.1f") for v in QUIET)
                row += (f"{fmt(d['mean']):>7}{fmt(d['mean_abs'], '.2f'):>7}"
                        f"{fmt(d['max_abs'], '.2f'):>7}{quiet:>30}")
            result["pans"][f"{pan} {SIDES[side]}"] = entry
            print(row, file=out)
            if args.steps:
                for p in sounding:
                    values = sounding[p][(pan, side)]
                    print(f"      {vm_short(p):<5}" + " ".join(fmt(v, '5.1f') for v in values),
                          file=out)
    result["itself"] = {}
    for p in sounding:
        d = against_itself(sounding[p])
        result["itself"][p] = d
        print(f"  {vm_short(p)} against the volume itself: mean |steps| {fmt(d['mean_abs'], '.3f')}, "
              f"largest {fmt(d['max_abs'], '.2f')}; volume 1 heard on {d['one_heard']} of "
              f"{d['one_sides']} sides", file=out)
    result["sounding"] = {p: {f"{pan} {SIDES[side]}": v for (pan, side), v in s.items()}
                          for p, s in sounding.items()}
    return result


def against_itself(sounding: dict) -> dict:
    """How far each volume 1..63 sounds from itself, in steps, over every pan and side that
    sounds, and on how many of them volume 1 is heard at all."""
    steps, sides, heard = [], 0, 0
    for values in sounding.values():
        if not values or values[0] is None:
            continue                      # a side that this pan leaves silent
        volumes = vm.VOLUMES[:len(values)]
        steps += [a - v for a, v in zip(values, volumes) if a is not None and 0 < v < 64]
        one = values[volumes.index(1)]
        sides += 1
        heard += one is not None and one > 0.05
    return {"mean_abs": float(np.mean(np.abs(steps))) if steps else None,
            "max_abs": float(np.max(np.abs(steps))) if steps else None,
            "one_heard": heard, "one_sides": sides}


def vm_short(player: str) -> str:
    return probe_runs.SHORT[player]


def main(argv: list[str]) -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(description="Measure how loud modplay, openmpt123 and xmp play "
                                            "every volume at a few pans.")
    probe_runs.add_player_options(p, root)
    p.add_argument("--steps", action="store_true",
                   help="also print every note's sounding volume, 64 down to 0")
    p.add_argument("--only", help="only the probes whose name starts with this (MOD, XM, S3M)")
    p.add_argument("--check", action="store_true",
                   help=f"fail when one of ours' volumes sounds more than {CHECK_STEPS} steps "
                        "from itself, or volume 1 is not heard on a side that sounds")
    args = p.parse_args(argv)
    found = probe_runs.players_present("volume_probe", args)
    if found is None:
        return 2
    tools, present = found
    cases = [c for c in probes() if args.only is None or c.name.startswith(args.only)]
    runs = probe_runs.render_all("volume-probe", cases, present,
                                 lambda probe, q, folder: render_probe(probe, q, tools, folder))
    results = {probe.name: report(probe, probe_runs.measured_by_player(runs, probe), args, sys.stdout)
               for probe in cases}
    probe_runs.write_out(args.out, cases, results)
    failed = probe_runs.nothing_measured("volume_probe", runs, "levels")
    short = [name for name, r in results.items() if args.check and not steps_hold(r["itself"].get("ours"))]
    if short:
        print(f"volume_probe: ours' volumes do not sound as themselves in {', '.join(short)}",
              file=sys.stderr)
    return 1 if failed or short else 0


def steps_hold(itself: Optional[dict]) -> bool:
    return (itself is not None and itself["max_abs"] is not None
            and itself["max_abs"] <= CHECK_STEPS and itself["one_heard"] == itself["one_sides"])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
