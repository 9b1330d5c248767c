#!/usr/bin/python3
"""Renders modules with modplay and with two other players, openmpt123 and xmp, and compares
the renders: whether each loads, is silent, how long it lasts, when its first sound comes, how
well the loudness envelope and the spectral detail of ours (and, as a yardstick, of xmp) follow
openmpt123's, and how many CPU seconds each player spends.

  compare_players.py --modplay build/bin/modplay --out OUT CORPUS_DIR
  compare_players.py --modplay build/bin/modplay --out OUT a.xm b.s3m --check
  compare_players.py --modplay build/bin/modplay --out OUT CORPUS_DIR --fresh-timing

A module list is a directory holding list.txt, a .txt file of paths (one a line), or module
files. Each render goes to a temporary folder, is analysed and removed; --keep-renders keeps
them, to be listened to, in OUT/renders/{ours,openmpt123,xmp}/NAME.wav. What the comparison
needs of the peers' renders (render_cache.py) is cached (--cache, default OUT/cache) keyed by
the module's content hash, the peer's version and its command line, so a run again only renders
ours. The table goes to OUT/results.csv and, with the summary, to OUT/results.json.

CPU seconds are user + system time of the player's whole process (its rusage as a child). In a
normal run ours are measured now, with --jobs renders at once, and the peers' come from the run
that cached them; --fresh-timing renders all three players without the cache, one process at a
time, so that the three are measured alike and in the same run.

The envelope measure is in envelope.py, the detail measure in detail.py. The first sound is the
first frame where a channel's magnitude exceeds 1/1000 of full scale; a render with no such
frame is silent.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import multiprocessing
import os
import shutil
import sys
import tempfile
import time
from typing import Optional

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detail  # noqa: E402
import envelope  # noqa: E402
import players  # noqa: E402
import render_cache  # noqa: E402
import report  # noqa: E402

from players import PEERS, PLAYERS, REFERENCE, RATE, command  # noqa: E402

CACHE_FORMAT = 2      # bump when what the cache holds, or how it is analysed, changes


# ---------------------------------------------------------------------------------------------
# Module list

def module_paths(inputs: list[str]) -> list[str]:
    paths = []
    for item in inputs:
        if os.path.isdir(item):
            paths += read_list(os.path.join(item, "list.txt"))
        elif item.endswith(".txt"):
            paths += read_list(item)
        else:
            paths.append(item)
    return [os.path.abspath(p) for p in paths]


def read_list(path: str) -> list[str]:
    base = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    return [line if os.path.isabs(line) else os.path.join(base, line)
            for line in lines if line and not line.startswith("#")]


def display_names(paths: list[str]) -> list[str]:
    """The file name, with as many parent folders as it takes to tell apart two files of the
    same name."""
    depth = {p: 1 for p in paths}
    while True:
        names = {p: "/".join(p.split(os.sep)[-depth[p]:]) for p in paths}
        seen: dict[str, list[str]] = {}
        for p in paths:
            seen.setdefault(names[p], []).append(p)
        clashes = [group for group in seen.values() if len(group) > 1]
        if not clashes:
            return [names[p] for p in paths]
        grew = False
        for group in clashes:
            for p in group:
                if depth[p] < len(p.split(os.sep)):
                    depth[p] += 1
                    grew = True
        if not grew:      # the same path twice
            return [f"{names[p]}#{i}" for i, p in enumerate(paths)]


def file_hash(path: str) -> str:
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# ---------------------------------------------------------------------------------------------
# Rendering

def last_error_line(text: str) -> str:
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    for line in reversed(lines):
        if "error" in line.lower() or "cannot" in line.lower() or "unrecognized" in line.lower():
            return line
    return lines[-1] if lines else ""


def render(player: str, tools: dict, seconds: float, module: str, wav: str,
           workdir: str) -> dict:
    """Renders module into wav (in workdir); returns the load result and, when it played, the
    analysis."""
    started = time.monotonic()
    rc, log, cpu = players.run(player, tools, seconds, module, wav, workdir)
    result = {"rc": rc, "seconds_taken": round(time.monotonic() - started, 3),
              "cpu_seconds": round(cpu, 3)}
    # openmpt123 and xmp exit 0 on a file they cannot load: both then say so and leave a WAV
    # with no frames.
    error = None
    if rc != 0:
        error = last_error_line(log) or f"exit code {rc}"
    elif player == "openmpt123" and "error loading" in log:
        error = last_error_line(log)
    elif not os.path.exists(wav):
        error = "no WAV written"
    if error is None:
        try:
            error = analyse_into(wav, result)
        except envelope.WavError as e:
            error = str(e)
    if error is None and result["frames"] == 0:
        error = last_error_line(log) or "no frames rendered"
    if error is not None:
        for key in ("frames", "duration", "first_sound", "silent", "envelope", "detail"):
            result.pop(key, None)
    result["error"] = error
    result["log_tail"] = log[-2000:]
    return result


def analyse_into(wav_path: str, result: dict) -> Optional[str]:
    """Adds the render's durations, first sound, envelope and detail matrix to result; returns
    an error, or None."""
    wave = envelope.read_wav(wav_path)
    if wave.rate != RATE:
        return f"rate {wave.rate}, not {RATE}"
    analysis = envelope.analyse(wave.samples, wave.rate)
    result.update(frames=analysis.frames, duration=analysis.duration,
                  first_sound=analysis.first_sound, silent=analysis.silent)
    # As the cache keeps them, so that a render measured now and one from the cache compare
    # alike.
    result["envelope"] = analysis.log_envelope.astype(np.float32)
    result["detail"] = detail.detail_matrix(wave.samples, wave.rate)
    del wave
    return None


def run_task(task: dict) -> dict:
    player, module, name = task["player"], task["module"], task["name"]
    entry = None if player == "ours" else os.path.join(task["cache"], player, task["key"])
    result = None
    if entry is not None and task["use_cache"]:
        result = render_cache.load(entry, CACHE_FORMAT)
    if result is not None:
        result["cached"] = True
    else:
        with tempfile.TemporaryDirectory(dir=task["out"], prefix=".work-") as work:
            wav = os.path.join(work, "render.wav")
            result = render(player, task["tools"], task["seconds"], module, wav, work)
            if task["keep"] is not None and os.path.exists(wav):
                os.replace(wav, task["keep"])
        if entry is not None:
            render_cache.store(entry, result, CACHE_FORMAT)
        result["cached"] = False
    result.update(player=player, name=name)
    return result


# ---------------------------------------------------------------------------------------------
# Comparing

def durations_agree(a: float, b: float, seconds: float, fraction: float) -> bool:
    return abs(a - b) <= max(seconds, fraction * b)


MEASURES = {"envelope": envelope.agreement, "detail": detail.agreement}


def measure_agreement(measure: str, ref: dict, other: dict) -> Optional[float]:
    agree = MEASURES[measure]
    if measure not in ref:
        return None
    if measure not in other:
        return 0.0                # no render to agree with
    value = agree(ref[measure], other[measure])
    if value is None and agree(ref[measure], ref[measure]) is not None:
        value = 0.0               # too short to overlap a window
    return None if value is None else round(value, 4)


def compare(name: str, module: str, results: dict, args) -> dict:
    row: dict = {"name": name, "path": module, "format": module_format(module)}
    for player in PLAYERS:
        r = results[player]
        row[f"load_{player}"] = "ok" if r["error"] is None else r["error"]
        row[f"rc_{player}"] = r["rc"]
        row[f"silent_{player}"] = r.get("silent")
        row[f"duration_{player}"] = (None if r.get("duration") is None
                                     else round(r["duration"], 3))
        row[f"first_sound_ms_{player}"] = (None if r.get("first_sound") is None
                                           else round(1000.0 * r["first_sound"], 2))
        row[f"cpu_seconds_{player}"] = r.get("cpu_seconds")
        row[f"cpu_cached_{player}"] = r["cached"]
    ours, ref = results["ours"], results[REFERENCE]
    peer_durations = [results[p]["duration"] for p in PEERS if results[p].get("duration")]
    if not peer_durations:
        row["duration_agrees"] = None
    else:
        row["duration_agrees"] = ours.get("duration") is not None and any(
            durations_agree(ours["duration"], d, args.duration_seconds,
                            args.duration_percent / 100.0) for d in peer_durations)
    if row["first_sound_ms_ours"] is not None and row[f"first_sound_ms_{REFERENCE}"] is not None:
        row["first_sound_diff_ms"] = round(row["first_sound_ms_ours"]
                                           - row[f"first_sound_ms_{REFERENCE}"], 2)
    else:
        row["first_sound_diff_ms"] = None
    for measure in MEASURES:
        for player in ("ours", "xmp"):
            row[f"{measure}_{player}"] = measure_agreement(measure, ref, results[player])
    return row


def module_format(path: str) -> str:
    return os.path.splitext(path)[1].lstrip(".").upper() or "?"


def percentile(values: list[float], q: float) -> Optional[float]:
    return float(np.percentile(values, q)) if values else None


def measure_summary(rows: list[dict], key: str, low: float) -> dict:
    values = [r[key] for r in rows if r[key] is not None]
    return {"files": len(values), "median": percentile(values, 50),
            "p10": percentile(values, 10),
            "below": sorted(((r["name"], r[key]) for r in rows
                             if r[key] is not None and r[key] < low), key=lambda x: x[1])}


def behind_xmp(rows: list[dict], margin: float) -> list[tuple]:
    """(file, measure, ours, xmp) where ours agrees with openmpt123 more than margin less
    than xmp does."""
    found = []
    for r in rows:
        for measure in MEASURES:
            ours, xmp = r[f"{measure}_ours"], r[f"{measure}_xmp"]
            if ours is not None and xmp is not None and ours < xmp - margin:
                found.append((r["name"], measure, ours, xmp))
    return found


def cpu_summary(rows: list[dict]) -> dict:
    """Each player's CPU seconds over the files all three rendered, and the peers' against
    ours."""
    timed = [r for r in rows if all(r[f"cpu_seconds_{p}"] is not None for p in PLAYERS)]
    total = {p: round(sum(r[f"cpu_seconds_{p}"] for r in timed), 3) for p in PLAYERS}
    audio = {p: round(sum(r[f"duration_{p}"] or 0.0 for r in timed), 1) for p in PLAYERS}
    ratio = {p: (round(total[p] / total["ours"], 3) if total["ours"] > 0 else None)
             for p in PEERS}
    cached = {p: sum(bool(r[f"cpu_cached_{p}"]) for r in timed) for p in PLAYERS}
    return {"files": len(timed), "cpu_seconds": total, "audio_seconds": audio,
            "ratio_to_ours": ratio, "from_cache": cached}


def summarise(rows: list[dict], args) -> dict:
    loaded = [r for r in rows if r["load_ours"] == "ok"]
    played = [r for r in loaded if not r["silent_ours"]]
    judged = [r for r in rows if r["duration_agrees"] is not None]
    agreeing = [r for r in judged if r["duration_agrees"]]
    summary = {
        "files": len(rows),
        "loaded": {p: sum(r[f"load_{p}"] == "ok" for r in rows) for p in PLAYERS},
        "played": {p: sum(r[f"load_{p}"] == "ok" and not r[f"silent_{p}"] for r in rows)
                   for p in PLAYERS},
        "failed_to_load": {p: [r["name"] for r in rows if r[f"load_{p}"] != "ok"]
                           for p in PLAYERS},
        "silent": {p: [r["name"] for r in rows if r[f"silent_{p}"]] for p in PLAYERS},
        "duration_judged": len(judged),
        "duration_agreeing": len(agreeing),
        "duration_agreement_percent": (100.0 * len(agreeing) / len(judged)) if judged else None,
        "duration_disagreeing": [r["name"] for r in judged if not r["duration_agrees"]],
        "first_sound_diffs_ms": [r["first_sound_diff_ms"] for r in rows
                                 if r["first_sound_diff_ms"] is not None],
    }
    summary["loaded_ours"] = len(loaded)
    summary["played_ours"] = len(played)
    formats = sorted({r["format"] for r in rows})
    for measure in MEASURES:
        for player in ("ours", "xmp"):
            key = f"{measure}_{player}"
            summary[key] = measure_summary(rows, key, args.low_agreement)
            summary[key]["by_format"] = {
                f: {k: v for k, v in measure_summary([r for r in rows if r["format"] == f],
                                                     key, args.low_agreement).items()
                    if k != "below"}
                for f in formats}
    summary["behind_xmp"] = behind_xmp(rows, args.behind_margin)
    summary["cpu"] = cpu_summary(rows)
    return summary


def check(rows: list[dict], summary: dict, args) -> list[str]:
    failures = []
    failed = summary["failed_to_load"]["ours"]
    if failed:
        failures.append(f"{len(failed)} module(s) failed to load: {', '.join(failed)}")
    silent = summary["silent"]["ours"]
    if silent:
        failures.append(f"{len(silent)} render(s) of ours are silent: {', '.join(silent)}")
    pct = summary["duration_agreement_percent"]
    if pct is not None and pct < args.min_duration_agreement:
        failures.append(f"durations agree with a peer on {pct:.1f} % of the files "
                        f"({summary['duration_agreeing']}/{summary['duration_judged']}), "
                        f"below {args.min_duration_agreement:g} %")
    for measure, least_median, least_p10 in (
            ("envelope", args.min_median, args.min_p10),
            ("detail", args.min_detail_median, args.min_detail_p10)):
        ours = summary[f"{measure}_ours"]
        if ours["median"] is None:
            failures.append(f"no {measure} agreement could be measured")
            continue
        if ours["median"] < least_median:
            failures.append(f"median {measure} agreement {ours['median']:.4f} "
                            f"is below {least_median:g}")
        if ours["p10"] < least_p10:
            failures.append(f"10th percentile of {measure} agreement {ours['p10']:.4f} "
                            f"is below {least_p10:g}")
    late = [(r["name"], r["first_sound_diff_ms"]) for r in rows
            if r["first_sound_diff_ms"] is not None
            and abs(r["first_sound_diff_ms"]) > args.max_first_sound_ms]
    if late:
        failures.append(f"the first sound of ours is more than {args.max_first_sound_ms:g} ms "
                        f"from {REFERENCE}'s on {len(late)} file(s): "
                        + ", ".join(f"{n} ({d:+.0f} ms)" for n, d in late))
    return failures


# ---------------------------------------------------------------------------------------------

def parse_args(argv: list[str]):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(
        description="Render modules with modplay, openmpt123 and xmp and compare the renders.")
    p.add_argument("inputs", nargs="+",
                   help="a directory holding list.txt, a .txt list of module paths, or modules")
    p.add_argument("--modplay", default=os.path.join(root, "build", "bin", "modplay"),
                   help="the modplay to test (default: %(default)s)")
    p.add_argument("--openmpt123", default="openmpt123", help="the openmpt123 program")
    p.add_argument("--xmp", default="xmp", help="the xmp program")
    p.add_argument("--out", default="compare-players",
                   help="folder for the results (default: %(default)s)")
    p.add_argument("--cache", help="folder for what the comparison keeps of the peers' renders "
                                   "(default: OUT/cache)")
    p.add_argument("--keep-renders", action="store_true",
                   help="keep every render in OUT/renders/PLAYER/ (the peers' are rendered "
                        "again for it: the cache keeps no WAVs)")
    p.add_argument("--fresh-timing", action="store_true",
                   help="render all three players without the cache, one process at a time, "
                        "to compare their CPU seconds (the cache is refreshed)")
    p.add_argument("--seconds", type=float, default=600.0,
                   help="every player stops after this many seconds (default: %(default)g)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                   help="renders at once (default: one a core, %(default)s)")
    p.add_argument("--check", action="store_true",
                   help="exit non-zero when one of the conditions below is not met")
    p.add_argument("--min-duration-agreement", type=float, default=95.0, metavar="PERCENT",
                   help="--check: least share of files whose duration agrees with a peer's "
                        "(default: %(default)g)")
    p.add_argument("--duration-seconds", type=float, default=2.0,
                   help="durations agree within this many seconds ... (default: %(default)g)")
    p.add_argument("--duration-percent", type=float, default=2.0,
                   help="... or this percentage of the peer's (default: %(default)g)")
    p.add_argument("--min-median", type=float, default=0.98,
                   help="--check: least median envelope agreement (default: %(default)g)")
    p.add_argument("--min-p10", type=float, default=0.90,
                   help="--check: least 10th percentile of the envelope agreement "
                        "(default: %(default)g)")
    p.add_argument("--min-detail-median", type=float, default=0.95,
                   help="--check: least median detail agreement (default: %(default)g)")
    p.add_argument("--min-detail-p10", type=float, default=0.90,
                   help="--check: least 10th percentile of the detail agreement "
                        "(default: %(default)g)")
    p.add_argument("--max-first-sound-ms", type=float, default=20.0,
                   help="--check: most the first sound of ours may be from openmpt123's "
                        "(default: %(default)g)")
    p.add_argument("--low-agreement", type=float, default=0.9,
                   help="files agreeing less than this are listed (default: %(default)g)")
    p.add_argument("--behind-margin", type=float, default=0.03,
                   help="files where ours agrees with openmpt123 more than this less than xmp "
                        "does, on either measure, are listed (default: %(default)g)")
    p.add_argument("--quiet", action="store_true", help="print only the summary")
    args = p.parse_args(argv)
    args.out = os.path.abspath(args.out)
    args.cache = os.path.abspath(args.cache or os.path.join(args.out, "cache"))
    return args


def make_tasks(modules: list[str], names: list[str], tools: dict, versions: dict,
               args) -> list[dict]:
    tasks = []
    keep = os.path.join(args.out, "renders") if args.keep_renders else None
    for module, name in zip(modules, names):
        digest = file_hash(module)
        render_name = name.replace("/", "__") + ".wav"
        for player in PLAYERS:
            task = {"player": player, "module": module, "name": name, "out": args.out,
                    "cache": args.cache, "tools": tools, "seconds": args.seconds,
                    "use_cache": not (args.fresh_timing or args.keep_renders),
                    "keep": None if keep is None else os.path.join(keep, player, render_name)}
            if player != "ours":
                # The module's content, the peer's version and its command line, with the
                # paths that change from run to run left out.
                line = command(player, {player: os.path.basename(tools[player])},
                               args.seconds, "MODULE", "OUT.wav")
                key_text = json.dumps([CACHE_FORMAT, digest, versions[player], line])
                task["key"] = hashlib.sha256(key_text.encode()).hexdigest()[:32]
            tasks.append(task)
    # The longest modules first, so that the last renders to finish are short ones; a module's
    # three renders stay together, so that timed one at a time they meet the same machine.
    tasks.sort(key=lambda t: -os.path.getsize(t["module"]))
    return tasks


def run_tasks(tasks: list[dict], names: list[str], jobs: int) -> dict[str, dict]:
    results: dict[str, dict] = {name: {} for name in names}
    if jobs == 1:
        for task in tasks:
            result = run_task(task)
            results[result["name"]][result["player"]] = result
        return results
    with multiprocessing.Pool(jobs) as pool:
        for result in pool.imap_unordered(run_task, tasks):
            results[result["name"]][result["player"]] = result
    return results


def prepare_out(args) -> None:
    """The out folder holds this run's renders only: those of a run before are removed."""
    renders = os.path.join(args.out, "renders")
    shutil.rmtree(renders, ignore_errors=True)
    if args.keep_renders:
        for player in PLAYERS:
            os.makedirs(os.path.join(renders, player), exist_ok=True)
    os.makedirs(args.out, exist_ok=True)
    os.makedirs(args.cache, exist_ok=True)
    render_cache.prune(args.cache, PEERS, CACHE_FORMAT)


def main(argv: list[str]) -> int:
    args = parse_args(argv)
    started = time.monotonic()
    modules = module_paths(args.inputs)
    if not modules:
        print("compare_players: no modules given", file=sys.stderr)
        return 2
    missing = [m for m in modules if not os.path.isfile(m)]
    if missing:
        print(f"compare_players: not found: {', '.join(missing)}", file=sys.stderr)
        return 2
    tools, problems = players.find_tools(args.modplay, args.openmpt123, args.xmp)
    for problem in problems:
        print(f"compare_players: {problem}", file=sys.stderr)
    if problems:
        return 2
    versions = {p: players.peer_version(tools[p]) for p in PEERS}
    names = display_names(modules)
    prepare_out(args)

    tasks = make_tasks(modules, names, tools, versions, args)
    jobs = 1 if args.fresh_timing else max(1, min(args.jobs, len(tasks)))
    results = run_tasks(tasks, names, jobs)
    rendered = {p: sum(not results[n][p]["cached"] for n in names) for p in PLAYERS}

    rows = [compare(name, module, results[name], args) for module, name in zip(modules, names)]
    summary = summarise(rows, args)
    wall = time.monotonic() - started
    summary["wall_seconds"] = round(wall, 1)
    summary["rendered"] = rendered
    summary["fresh_timing"] = args.fresh_timing
    settings = {"modplay": tools["ours"], "versions": versions, "seconds": args.seconds,
                "jobs": jobs,
                "commands": {p: " ".join(command(p, tools, args.seconds, "MODULE", "OUT.wav"))
                             for p in PLAYERS},
                "sound_threshold": envelope.SOUND_THRESHOLD,
                "hop_frames": envelope.HOP_FRAMES, "window_hops": envelope.WINDOW_HOPS,
                "search_hops": envelope.SEARCH_HOPS, "log_floor": envelope.LOG_FLOOR,
                "detail_fft_points": detail.FFT_POINTS,
                "detail_bands_hz": [detail.LOW_HZ, float(detail.band_edges()[-1])],
                "detail_floor_db": detail.FLOOR_DB}
    report.write_outputs(args.out, rows, summary, settings)

    if not args.quiet:
        report.print_table(rows, sys.stdout)
    report.print_summary(summary, args, sys.stdout)
    kept = f"renders in {os.path.join(args.out, 'renders')}; " if args.keep_renders else ""
    print(f"{kept}results in {os.path.join(args.out, 'results.csv')} and results.json; "
          "rendered now: " + ", ".join(f"{p} {rendered[p]}" for p in PLAYERS)
          + f" (the rest from {args.cache}); {jobs} at once; {wall:.1f} s")
    if not args.check:
        return 0
    failures = check(rows, summary, args)
    for failure in failures:
        print(f"check failed: {failure}")
    if not failures:
        print("check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
