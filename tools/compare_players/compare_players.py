#!/usr/bin/python3
"""Renders modules with modplay and with two other players, openmpt123 and xmp, and compares
the renders: whether each loads, is silent, how long it lasts, when its first sound comes, and
how well the loudness envelope of ours (and, as a yardstick, of xmp) follows openmpt123's.

  compare_players.py --modplay build/bin/modplay --out OUT CORPUS_DIR
  compare_players.py --modplay build/bin/modplay --out OUT a.xm b.s3m --check

A module list is a directory holding list.txt, a .txt file of paths (one a line), or module
files. Every render is kept, to be listened to, in OUT/renders/{ours,openmpt123,xmp}/NAME.wav;
the peers' renders are cached (--cache, default OUT/cache) keyed by the module's content hash,
the peer's version and its command line, so a run again only renders ours. The table goes to
OUT/results.csv and, with the summary, to OUT/results.json.

The envelope measure is in envelope.py. The first sound is the first frame where a channel's
magnitude exceeds 1/1000 of full scale; a render with no such frame is silent.
"""

from __future__ import annotations

import argparse
import csv
import hashlib
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time
from typing import Optional

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import envelope  # noqa: E402

PEERS = ("openmpt123", "xmp")
PLAYERS = ("ours",) + PEERS
REFERENCE = "openmpt123"
RATE = 44100
CACHE_FORMAT = 1      # bump when what the cache holds, or how it is analysed, changes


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

def command(player: str, tools: dict, seconds: float, module: str, wav: str) -> list[str]:
    cap = f"{seconds:g}"
    if player == "ours":
        return [tools["ours"], "-o", wav, "--force", "--seconds", cap, module]
    if player == "openmpt123":
        # --render writes MODULE.wav beside the module; render() points it at a link. Its
        # default dither is random noise, which would make no two renders the same.
        return [tools["openmpt123"], "--render", "--no-float", "--filter", "2",
                "--samplerate", str(RATE), "--dither", "0", "--end-time", cap,
                "--output-type", "wav",
                "--force", "--", module]
    if player == "xmp":
        return [tools["xmp"], "--norc", "--nocmd", "-q", "-i", "linear", "-f", str(RATE),
                "-t", cap, "-o", wav, module]
    raise ValueError(player)


def peer_version(program: str) -> str:
    for flag in ("--version", "-V"):
        try:
            out = subprocess.run([program, flag], capture_output=True, text=True, timeout=30,
                                 stdin=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            continue
        text = (out.stdout + out.stderr).strip()
        if text:
            return text.splitlines()[0]
    return "unknown"


def last_error_line(text: str) -> str:
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    for line in reversed(lines):
        if "error" in line.lower() or "cannot" in line.lower() or "unrecognized" in line.lower():
            return line
    return lines[-1] if lines else ""


def render(player: str, tools: dict, seconds: float, module: str, wav: str,
           workdir: str) -> dict:
    """Renders module into wav; returns the load result and, when it played, the analysis."""
    link = os.path.join(workdir, os.path.basename(module))
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(module, link)
    out_wav = link + ".wav" if player == "openmpt123" else wav
    if player != "openmpt123" and os.path.exists(wav):
        os.unlink(wav)
    cmd = command(player, tools, seconds, link, out_wav)
    started = time.monotonic()
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True, errors="replace",
                              stdin=subprocess.DEVNULL, cwd=workdir,
                              timeout=max(600.0, 4 * seconds))
        rc, log = proc.returncode, (proc.stdout + proc.stderr).replace(link, module)
    except subprocess.TimeoutExpired as e:
        rc, log = None, f"timed out after {e.timeout:.0f} s"
    except OSError as e:
        rc, log = None, str(e)
    result = {"rc": rc, "seconds_taken": round(time.monotonic() - started, 3)}
    os.unlink(link)
    if out_wav != wav and os.path.exists(out_wav):
        os.replace(out_wav, wav)
    # openmpt123 and xmp exit 0 on a file they cannot load: both then say so and leave a WAV
    # with no frames.
    error = None
    if rc != 0:
        error = last_error_line(log) or f"exit code {rc}"
    elif player == "openmpt123" and "error loading" in log:
        error = last_error_line(log)
    elif not os.path.exists(wav):
        error = "no WAV written"
    analysis = None
    if error is None:
        try:
            wave = envelope.read_wav(wav)
            if wave.rate != RATE:
                raise envelope.WavError(f"rate {wave.rate}, not {RATE}")
            analysis = envelope.analyse(wave.samples, wave.rate)
            del wave
        except envelope.WavError as e:
            error = str(e)
    if error is None and analysis.frames == 0:
        error = last_error_line(log) or "no frames rendered"
        analysis = None
    result["error"] = error
    result["log_tail"] = log[-2000:]
    if analysis is not None:
        result.update(frames=analysis.frames, duration=analysis.duration,
                      first_sound=analysis.first_sound, silent=analysis.silent)
        result["envelope"] = analysis.log_envelope
    return result


def link_or_copy(source: str, target: str) -> None:
    if os.path.lexists(target):
        os.unlink(target)
    try:
        os.link(source, target)
    except OSError:
        try:
            os.symlink(os.path.abspath(source), target)
        except OSError:
            shutil.copyfile(source, target)


def run_task(task: dict) -> dict:
    player, module, name = task["player"], task["module"], task["name"]
    wav = os.path.join(task["out"], "renders", player, task["render_name"])
    if player == "ours":
        with tempfile.TemporaryDirectory(dir=task["out"], prefix=".work-") as work:
            result = render(player, task["tools"], task["seconds"], module, wav, work)
        result["cached"] = False
    else:
        entry = os.path.join(task["cache"], player, task["key"])
        result = load_cached(entry)
        if result is None:
            os.makedirs(os.path.dirname(entry), exist_ok=True)
            work = tempfile.mkdtemp(dir=os.path.dirname(entry), prefix=".work-")
            try:
                result = render(player, task["tools"], task["seconds"], module,
                                os.path.join(work, "render.wav"), work)
                store_cached(work, result)
                try:
                    os.rename(work, entry)
                except OSError:       # another run stored it meanwhile
                    shutil.rmtree(work)
            except BaseException:
                shutil.rmtree(work, ignore_errors=True)
                raise
            result["cached"] = False
        else:
            result["cached"] = True
        if os.path.exists(os.path.join(entry, "render.wav")):
            link_or_copy(os.path.join(entry, "render.wav"), wav)
    result.update(player=player, name=name)
    return result


def store_cached(work: str, result: dict) -> None:
    data = {k: v for k, v in result.items() if k != "envelope"}
    if "envelope" in result:
        np.save(os.path.join(work, "envelope.npy"), result["envelope"])
    with open(os.path.join(work, "result.json"), "w", encoding="utf-8") as f:
        json.dump(data, f)


def load_cached(entry: str) -> Optional[dict]:
    try:
        with open(os.path.join(entry, "result.json"), encoding="utf-8") as f:
            result = json.load(f)
        if result.get("error") is None:
            result["envelope"] = np.load(os.path.join(entry, "envelope.npy"))
        return result
    except (OSError, ValueError):
        return None


# ---------------------------------------------------------------------------------------------
# Comparing

def durations_agree(a: float, b: float, seconds: float, fraction: float) -> bool:
    return abs(a - b) <= max(seconds, fraction * b)


def compare(name: str, module: str, results: dict, args) -> dict:
    row: dict = {"name": name, "path": module}
    for player in PLAYERS:
        r = results[player]
        row[f"load_{player}"] = "ok" if r["error"] is None else r["error"]
        row[f"rc_{player}"] = r["rc"]
        row[f"silent_{player}"] = r.get("silent")
        row[f"duration_{player}"] = (None if r.get("duration") is None
                                     else round(r["duration"], 3))
        row[f"first_sound_ms_{player}"] = (None if r.get("first_sound") is None
                                           else round(1000.0 * r["first_sound"], 2))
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
    for player in ("ours", "xmp"):
        other = results[player]
        if "envelope" not in ref:
            value = None
        elif "envelope" not in other:
            value = 0.0           # no render to agree with
        else:
            value = envelope.agreement(ref["envelope"], other["envelope"])
            if value is None and envelope.agreement(ref["envelope"], ref["envelope"]) is not None:
                value = 0.0       # too short to overlap a window
        row[f"agreement_{player}"] = None if value is None else round(value, 4)
    return row


def percentile(values: list[float], q: float) -> Optional[float]:
    return float(np.percentile(values, q)) if values else None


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
    for player in ("ours", "xmp"):
        values = [r[f"agreement_{player}"] for r in rows if r[f"agreement_{player}"] is not None]
        summary[f"agreement_{player}"] = {
            "files": len(values),
            "median": percentile(values, 50),
            "p10": percentile(values, 10),
            "below": sorted(((r["name"], r[f"agreement_{player}"]) for r in rows
                             if r[f"agreement_{player}"] is not None
                             and r[f"agreement_{player}"] < args.low_agreement),
                            key=lambda x: x[1]),
        }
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
    ours = summary["agreement_ours"]
    if ours["median"] is None:
        failures.append("no envelope agreement could be measured")
    else:
        if ours["median"] < args.min_median:
            failures.append(f"median envelope agreement {ours['median']:.4f} "
                            f"is below {args.min_median:g}")
        if ours["p10"] < args.min_p10:
            failures.append(f"10th percentile of envelope agreement {ours['p10']:.4f} "
                            f"is below {args.min_p10:g}")
    late = [(r["name"], r["first_sound_diff_ms"]) for r in rows
            if r["first_sound_diff_ms"] is not None
            and abs(r["first_sound_diff_ms"]) > args.max_first_sound_ms]
    if late:
        failures.append(f"the first sound of ours is more than {args.max_first_sound_ms:g} ms "
                        f"from {REFERENCE}'s on {len(late)} file(s): "
                        + ", ".join(f"{n} ({d:+.0f} ms)" for n, d in late))
    return failures


# ---------------------------------------------------------------------------------------------
# Output

def fmt(value, style: str = "", missing: str = "-") -> str:
    """The value in a format() style such as '.2f', or `missing` for None."""
    if value is None:
        return missing
    return format(value, style)


def load_cell(row: dict) -> str:
    cells = []
    for player in PLAYERS:
        cells.append("ok" if row[f"load_{player}"] == "ok" else "FAIL")
    return "/".join(cells)


def silent_cell(row: dict) -> str:
    names = [p if p != "openmpt123" else "openmpt" for p in PLAYERS if row[f"silent_{p}"]]
    return ",".join(names) if names else "-"


def print_table(rows: list[dict], out) -> None:
    width = max([len("file")] + [len(r["name"]) for r in rows])
    quiet = max([len("silent")] + [len(silent_cell(r)) for r in rows]) + 2
    header = (f"{'file':<{width}}  {'load o/m/x':<15}{'silent':<{quiet}}"
              f"{'dur ours':>9}{'openmpt':>9}{'xmp':>9} {'dur':>4}"
              f"{'1st ours':>10}{'openmpt':>9}{'diff':>8}"
              f"{'agr ours':>10}{'agr xmp':>9}")
    print(header, file=out)
    print("-" * len(header), file=out)
    for r in rows:
        agrees = {None: "-", True: "yes", False: "NO"}[r["duration_agrees"]]
        print(f"{r['name']:<{width}}  {load_cell(r):<15}{silent_cell(r):<{quiet}}"
              f"{fmt(r['duration_ours'], '.2f'):>9}{fmt(r['duration_openmpt123'], '.2f'):>9}"
              f"{fmt(r['duration_xmp'], '.2f'):>9} {agrees:>4}"
              f"{fmt(r['first_sound_ms_ours'], '.1f'):>10}"
              f"{fmt(r['first_sound_ms_openmpt123'], '.1f'):>9}"
              f"{fmt(r['first_sound_diff_ms'], '+.1f'):>8}"
              f"{fmt(r['agreement_ours'], '.4f'):>10}{fmt(r['agreement_xmp'], '.4f'):>9}",
              file=out)


def print_summary(summary: dict, args, out) -> None:
    n = summary["files"]
    print(file=out)
    print(f"files: {n}", file=out)
    for p in PLAYERS:
        line = f"  {p:<10} loaded {summary['loaded'][p]}/{n}, played (not silent) " \
               f"{summary['played'][p]}/{n}"
        if summary["failed_to_load"][p]:
            line += f"; failed: {', '.join(summary['failed_to_load'][p])}"
        if summary["silent"][p]:
            line += f"; silent: {', '.join(summary['silent'][p])}"
        print(line, file=out)
    pct = summary["duration_agreement_percent"]
    print(f"durations of ours within {args.duration_seconds:g} s or {args.duration_percent:g} % "
          f"of a peer's: {summary['duration_agreeing']}/{summary['duration_judged']} "
          f"({fmt(pct, '.1f')} %)", file=out)
    if summary["duration_disagreeing"]:
        print(f"  not: {', '.join(summary['duration_disagreeing'])}", file=out)
    diffs = summary["first_sound_diffs_ms"]
    if diffs:
        print(f"first sound of ours minus {REFERENCE}'s: median {np.median(diffs):+.1f} ms, "
              f"range {min(diffs):+.1f} .. {max(diffs):+.1f} ms", file=out)
    for player in ("ours", "xmp"):
        a = summary[f"agreement_{player}"]
        print(f"envelope agreement with {REFERENCE}, {player}: median {fmt(a['median'], '.4f')}, "
              f"10th percentile {fmt(a['p10'], '.4f')} over {a['files']} files", file=out)
        if a["below"]:
            print(f"  below {args.low_agreement:g}: "
                  + ", ".join(f"{name} {value:.3f}" for name, value in a["below"]), file=out)


CSV_COLUMNS = (["name"] + [f"load_{p}" for p in PLAYERS] + [f"rc_{p}" for p in PLAYERS]
               + [f"silent_{p}" for p in PLAYERS] + [f"duration_{p}" for p in PLAYERS]
               + ["duration_agrees"] + [f"first_sound_ms_{p}" for p in PLAYERS]
               + ["first_sound_diff_ms", "agreement_ours", "agreement_xmp", "path"])


def write_outputs(out_dir: str, rows: list[dict], summary: dict, settings: dict) -> None:
    with open(os.path.join(out_dir, "results.csv"), "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=CSV_COLUMNS, extrasaction="ignore")
        writer.writeheader()
        for r in rows:
            writer.writerow({k: ("" if r.get(k) is None else r.get(k)) for k in CSV_COLUMNS})
    with open(os.path.join(out_dir, "results.json"), "w", encoding="utf-8") as f:
        json.dump({"settings": settings, "summary": summary, "files": rows}, f, indent=1)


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
                   help="folder for the renders and the results (default: %(default)s)")
    p.add_argument("--cache", help="folder for the peers' renders (default: OUT/cache)")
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
                   help="--check: least 10th percentile of the agreement (default: %(default)g)")
    p.add_argument("--max-first-sound-ms", type=float, default=20.0,
                   help="--check: most the first sound of ours may be from openmpt123's "
                        "(default: %(default)g)")
    p.add_argument("--low-agreement", type=float, default=0.9,
                   help="files agreeing less than this are listed (default: %(default)g)")
    p.add_argument("--quiet", action="store_true", help="print only the summary")
    args = p.parse_args(argv)
    args.out = os.path.abspath(args.out)
    args.cache = os.path.abspath(args.cache or os.path.join(args.out, "cache"))
    return args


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
    tools = {"ours": os.path.abspath(args.modplay) if os.sep in args.modplay else args.modplay,
             "openmpt123": shutil.which(args.openmpt123) or args.openmpt123,
             "xmp": shutil.which(args.xmp) or args.xmp}
    for player, program in tools.items():
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            print(f"compare_players: {player}: {program} is not a program", file=sys.stderr)
            return 2
    versions = {p: peer_version(tools[p]) for p in PEERS}
    names = display_names(modules)
    for player in PLAYERS:
        os.makedirs(os.path.join(args.out, "renders", player), exist_ok=True)
    os.makedirs(args.cache, exist_ok=True)

    tasks = []
    for module, name in zip(modules, names):
        digest = file_hash(module)
        render_name = name.replace("/", "__") + ".wav"
        for player in PLAYERS:
            task = {"player": player, "module": module, "name": name, "out": args.out,
                    "cache": args.cache, "tools": tools, "seconds": args.seconds,
                    "render_name": render_name}
            if player != "ours":
                # The module's content, the peer's version and its command line, with the
                # paths that change from run to run left out.
                line = command(player, {player: os.path.basename(tools[player])},
                               args.seconds, "MODULE", "OUT.wav")
                key_text = json.dumps([CACHE_FORMAT, digest, versions[player], line])
                task["key"] = hashlib.sha256(key_text.encode()).hexdigest()[:32]
            tasks.append(task)
    # The longest modules first, so that the last renders to finish are short ones.
    tasks.sort(key=lambda t: -os.path.getsize(t["module"]))

    results: dict[str, dict] = {name: {} for name in names}
    jobs = max(1, min(args.jobs, len(tasks)))
    with multiprocessing.Pool(jobs) as pool:
        for result in pool.imap_unordered(run_task, tasks):
            results[result["name"]][result["player"]] = result
    rendered = {p: sum(not results[n][p]["cached"] for n in names) for p in PLAYERS}

    rows = [compare(name, module, results[name], args) for module, name in zip(modules, names)]
    summary = summarise(rows, args)
    wall = time.monotonic() - started
    summary["wall_seconds"] = round(wall, 1)
    summary["rendered"] = rendered
    settings = {"modplay": tools["ours"], "versions": versions, "seconds": args.seconds,
                "commands": {p: " ".join(command(p, tools, args.seconds, "MODULE", "OUT.wav"))
                             for p in PLAYERS},
                "sound_threshold": envelope.SOUND_THRESHOLD,
                "hop_frames": envelope.HOP_FRAMES, "window_hops": envelope.WINDOW_HOPS,
                "search_hops": envelope.SEARCH_HOPS, "log_floor": envelope.LOG_FLOOR}
    write_outputs(args.out, rows, summary, settings)

    if not args.quiet:
        print_table(rows, sys.stdout)
    print_summary(summary, args, sys.stdout)
    print(f"renders in {os.path.join(args.out, 'renders')}; results in "
          f"{os.path.join(args.out, 'results.csv')} and results.json; rendered now: "
          + ", ".join(f"{p} {rendered[p]}" for p in PLAYERS)
          + f" (the rest from {args.cache}); {wall:.1f} s")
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
