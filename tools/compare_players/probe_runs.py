"""What the probes share: their players' options, the players found, every probe module rendered
by every player side by side (each render in a work folder of its own), and the modules and
results written out on request."""

from __future__ import annotations

import json
import os
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Optional

import envelope
import players


# The players' names in the probes' tables.
SHORT = {"openmpt123": "mpt", "ours": "ours", "xmp": "xmp"}


def fmt(value: Optional[float], style: str = "+.2f") -> str:
    """A measured value in a table, "-" where there is none."""
    return "-" if value is None else format(value, style)


def add_player_options(p, root: str) -> None:
    p.add_argument("--modplay", default=os.path.join(root, "build", "bin", "modplay"))
    p.add_argument("--openmpt123", default="openmpt123")
    p.add_argument("--xmp", default="xmp")
    p.add_argument("--out", help="write the modules and results.json into this folder")
    p.add_argument("--require-peers", action="store_true",
                   help="fail when openmpt123 or xmp is missing (else they are left out)")


def players_present(name: str, args) -> Optional[tuple[dict, list[str]]]:
    """The tools and the players present; None (after saying why) when ours is missing, or a
    peer is and --require-peers asks for both."""
    tools, problems = players.find_tools(args.modplay, args.openmpt123, args.xmp)
    missing = {problem.split(":")[0] for problem in problems}
    if "ours" in missing or (args.require_peers and missing):
        for problem in problems:
            print(f"{name}: {problem}", file=sys.stderr)
        return None
    if missing:
        print(f"{name}: left out (not installed): {', '.join(sorted(missing))}")
    return tools, [q for q in players.PLAYERS if q not in missing]


def render_and_measure(module: str, player: str, tools: dict, seconds: float, key: str,
                       measure: Callable[[str], list]) -> dict:
    """{key: measure(wav)} of one render of the module, or {"error": why}. Renders run side by
    side, so the CPU seconds players.run gives are not each one's own."""
    with tempfile.TemporaryDirectory(dir=os.path.dirname(module), prefix=f"{player}-") as work:
        wav = os.path.join(work, "render.wav")
        rc, log, _ = players.run(player, tools, seconds, module, wav, work)
        if rc != 0 or not os.path.exists(wav):
            lines = log.strip().splitlines()
            return {"error": lines[-1] if lines else f"exit code {rc}"}
        try:
            return {key: measure(wav)}
        except envelope.WavError as e:
            return {"error": str(e)}


def render_all(name: str, cases: list, present: list[str], render: Callable) -> list[tuple]:
    """(probe, player, render(probe, player, folder)) for every probe and player, the probes'
    modules (probe.file_name, probe.data) written in a folder removed afterwards."""
    with tempfile.TemporaryDirectory(prefix=f"{name}-") as folder:
        for probe in cases:
            with open(os.path.join(folder, probe.file_name), "wb") as f:
                f.write(probe.data)
        jobs = [(probe, q) for probe in cases for q in present]
        with ThreadPoolExecutor(max_workers=min(6, len(jobs))) as pool:
            done = list(pool.map(lambda job: render(job[0], job[1], folder), jobs))
    return [(probe, q, r) for (probe, q), r in zip(jobs, done)]


def measured_by_player(runs: list[tuple], probe) -> dict:
    return {q: r for pr, q, r in runs if pr is probe}


def write_out(folder: Optional[str], cases: list, results: dict) -> None:
    """The probes' modules and results.json in folder, when one is given."""
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    for probe in cases:
        with open(os.path.join(folder, probe.file_name), "wb") as f:
            f.write(probe.data)
    with open(os.path.join(folder, "results.json"), "w", encoding="utf-8") as f:
        json.dump(results, f, indent=1)


def nothing_measured(name: str, runs: list[tuple], key: str) -> list[str]:
    """The renders that failed or in which nothing could be measured, said on standard error."""
    failed = [f"{probe.name}: {q}" for probe, q, r in runs
              if "error" in r or not any(v is not None for v in r[key])]
    if failed:
        print(f"{name}: nothing measured in {', '.join(failed)}", file=sys.stderr)
    return failed
