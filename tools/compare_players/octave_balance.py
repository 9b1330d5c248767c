#!/usr/bin/python3
"""How bright modplay's output is beside openmpt123's (and xmp's): the power of each octave band
from 100 Hz to 16 kHz over a file's render, ours over openmpt123's in dB, and the median of that
over the files.

  octave_balance.py [--modplay PATH] [--seconds S] [--jobs N] [--ours-args "..."] INPUTS...

INPUTS as compare_players takes them (a folder with list.txt, a .txt list, or modules). Each file
is rendered for its first S seconds (default 60) by every player (compare_players' command
lines, players.py; --ours-args adds options to modplay's, such as "--smoothing 0"); the spectrum
is the mean power of a Hann-windowed STFT of 4096 points of the mono mix. Each file's bands are
taken relative to its whole power from 100 Hz to 16 kHz, so a louder or quieter render is not
brighter or darker; a band whose power in openmpt123's render is 70 dB below the loudest band is
left out of that file's figure.
"""

from __future__ import annotations

import argparse
import os
import shlex
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import envelope  # noqa: E402
import players  # noqa: E402

BANDS = [(100 * 2 ** k, min(100 * 2 ** (k + 1), 16000)) for k in range(8)]   # 100 .. 16 kHz
FFT = 4096
FLOOR_DB = 70.0


def band_powers(wav_path: str) -> np.ndarray:
    wave = envelope.read_wav(wav_path)
    mono = np.asarray(wave.samples).astype(np.float64).mean(axis=1) / 32768.0
    hop = FFT // 2
    frames = (mono.size - FFT) // hop
    if frames < 1:
        return np.full(len(BANDS), np.nan)
    window = np.hanning(FFT)
    power = np.zeros(FFT // 2 + 1)
    for i in range(frames):
        power += np.abs(np.fft.rfft(mono[i * hop:i * hop + FFT] * window)) ** 2
    freqs = np.fft.rfftfreq(FFT, 1.0 / wave.rate)
    return np.array([power[(freqs >= lo) & (freqs < hi)].sum() for lo, hi in BANDS])


def modules(inputs: list[str]) -> list[str]:
    found = []
    for item in inputs:
        listing = os.path.join(item, "list.txt") if os.path.isdir(item) else item
        if listing.endswith(".txt"):
            base = os.path.dirname(listing)
            with open(listing, encoding="utf-8") as f:
                found += [line if os.path.isabs(line) else os.path.join(base, line)
                          for line in (raw.strip() for raw in f) if line]
        else:
            found.append(item)
    return found


def render(player: str, tools: dict, seconds: float, module: str, folder: str) -> np.ndarray:
    with tempfile.TemporaryDirectory(dir=folder) as work:
        wav = os.path.join(work, "out.wav")
        rc, _, _ = players.run(player, tools, seconds, module, wav, work)
        return band_powers(wav) if rc == 0 and os.path.exists(wav) else np.full(len(BANDS), np.nan)


def main(argv: list[str]) -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(description="Octave-band balance of modplay against openmpt123.")
    p.add_argument("--modplay", default=os.path.join(root, "build", "bin", "modplay"))
    p.add_argument("--seconds", type=float, default=60.0)
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--ours-args", default="", help="options added to modplay's command line")
    p.add_argument("inputs", nargs="+")
    args = p.parse_args(argv)
    tools, problems = players.find_tools(args.modplay, "openmpt123", "xmp")
    if problems:
        for problem in problems:
            print(f"octave_balance: {problem}", file=sys.stderr)
        return 2
    extra = shlex.split(args.ours_args)
    if extra:
        plain = players.command
        players.command = lambda player, *rest: (plain(player, *rest)[:1] + extra + plain(player, *rest)[1:]
                                                 if player == "ours" else plain(player, *rest))
    files = modules(args.inputs)
    with tempfile.TemporaryDirectory(prefix="octave-balance-") as folder:
        jobs = [(f, q) for f in files for q in players.PLAYERS]
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            done = list(pool.map(lambda job: render(job[1], tools, args.seconds, job[0], folder), jobs))
    power = {q: np.array([done[i] for i, (_, pq) in enumerate(jobs) if pq == q]) for q in players.PLAYERS}
    ref = power[players.REFERENCE]
    audible = 10 * np.log10(ref / ref.max(axis=1, keepdims=True)) > -FLOOR_DB
    shape = {q: power[q] / power[q].sum(axis=1, keepdims=True) for q in players.PLAYERS}
    others = [q for q in players.PLAYERS if q != players.REFERENCE]
    print(f"{len(files)} files, first {args.seconds:g} s; each octave's share of the power against "
          f"openmpt123's, dB (median over the files)")
    print(f"  {'band Hz':<14}" + "".join(f"{q:>10}" for q in others))
    for b, (lo, hi) in enumerate(BANDS):
        cells = []
        for q in others:
            ratio = 10 * np.log10(shape[q][:, b] / shape[players.REFERENCE][:, b])
            cells.append(np.median(ratio[audible[:, b] & np.isfinite(ratio)]))
        print(f"  {lo:>5}-{hi:<7}" + "".join(f"{c:>+10.2f}" for c in cells))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
