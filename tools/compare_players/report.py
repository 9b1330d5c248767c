"""What a comparison run prints and writes: the per-file table, the summary, the CPU seconds,
results.csv and results.json."""

from __future__ import annotations

import csv
import json
import os

import numpy as np

from players import PEERS, PLAYERS, REFERENCE

MEASURES = ("envelope", "detail")


def fmt(value, style: str = "", missing: str = "-") -> str:
    """The value in a format() style such as '.2f', or `missing` for None."""
    if value is None:
        return missing
    return format(value, style)


def load_cell(row: dict) -> str:
    return "/".join("ok" if row[f"load_{p}"] == "ok" else "FAIL" for p in PLAYERS)


def silent_cell(row: dict) -> str:
    names = [p if p != "openmpt123" else "openmpt" for p in PLAYERS if row[f"silent_{p}"]]
    return ",".join(names) if names else "-"


def print_table(rows: list[dict], out) -> None:
    width = max([len("file")] + [len(r["name"]) for r in rows])
    quiet = max([len("silent")] + [len(silent_cell(r)) for r in rows]) + 2
    header = (f"{'file':<{width}}  {'load o/m/x':<15}{'silent':<{quiet}}"
              f"{'dur ours':>9}{'openmpt':>9}{'xmp':>9} {'dur':>4}"
              f"{'1st ours':>10}{'openmpt':>9}{'diff':>8}"
              f"{'env ours':>10}{'xmp':>8}{'det ours':>10}{'xmp':>8}")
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
              f"{fmt(r['envelope_ours'], '.4f'):>10}{fmt(r['envelope_xmp'], '.4f'):>8}"
              f"{fmt(r['detail_ours'], '.4f'):>10}{fmt(r['detail_xmp'], '.4f'):>8}",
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
    for measure in MEASURES:
        for player in ("ours", "xmp"):
            a = summary[f"{measure}_{player}"]
            print(f"{measure} agreement with {REFERENCE}, {player}: median "
                  f"{fmt(a['median'], '.4f')}, 10th percentile {fmt(a['p10'], '.4f')} "
                  f"over {a['files']} files", file=out)
            if a["below"]:
                print(f"  below {args.low_agreement:g}: "
                      + ", ".join(f"{name} {value:.3f}" for name, value in a["below"]),
                      file=out)
    print_by_format(summary, out)
    behind = summary["behind_xmp"]
    print(f"files where ours agrees more than {args.behind_margin:g} less than xmp: "
          + (", ".join(f"{name} ({measure} {ours:.3f} against {xmp:.3f})"
                       for name, measure, ours, xmp in behind) if behind else "none"),
          file=out)
    print_cpu(summary["cpu"], out)


def print_by_format(summary: dict, out) -> None:
    formats = list(summary["envelope_ours"]["by_format"])
    columns = [("all", summary["envelope_ours"]["files"])] + [
        (f, summary["envelope_ours"]["by_format"][f]["files"]) for f in formats]
    print("median / 10th percentile by format:", file=out)
    print(f"  {'':<14}" + "".join(f"{f'{name} ({files})':>18}" for name, files in columns),
          file=out)
    for measure in MEASURES:
        for player in ("ours", "xmp"):
            whole = summary[f"{measure}_{player}"]
            cells = [whole] + [whole["by_format"][f] for f in formats]
            print(f"  {measure + ' ' + player:<14}"
                  + "".join(f"{fmt(c['median'], '.4f') + ' / ' + fmt(c['p10'], '.4f'):>18}"
                            for c in cells), file=out)


def print_cpu(cpu: dict, out) -> None:
    if not cpu["files"]:
        return
    parts = []
    for p in PLAYERS:
        where = "measured now" if not cpu["from_cache"][p] else (
            "from the cache" if cpu["from_cache"][p] == cpu["files"]
            else f"{cpu['from_cache'][p]} from the cache")
        parts.append(f"{p} {cpu['cpu_seconds'][p]:.1f} s ({where})")
    print(f"CPU seconds (user + system) over {cpu['files']} files: " + ", ".join(parts),
          file=out)
    print("  against ours: " + ", ".join(
        f"{p}/ours {fmt(cpu['ratio_to_ours'][p], '.2f')}" for p in PEERS)
        + "; seconds of audio rendered: "
        + ", ".join(f"{p} {cpu['audio_seconds'][p]:.0f}" for p in PLAYERS), file=out)


CSV_COLUMNS = (["name", "format"] + [f"load_{p}" for p in PLAYERS] + [f"rc_{p}" for p in PLAYERS]
               + [f"silent_{p}" for p in PLAYERS] + [f"duration_{p}" for p in PLAYERS]
               + ["duration_agrees"] + [f"first_sound_ms_{p}" for p in PLAYERS]
               + ["first_sound_diff_ms", "envelope_ours", "envelope_xmp", "detail_ours",
                  "detail_xmp"] + [f"cpu_seconds_{p}" for p in PLAYERS] + ["path"])


def write_outputs(out_dir: str, rows: list[dict], summary: dict, settings: dict) -> None:
    with open(os.path.join(out_dir, "results.csv"), "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=CSV_COLUMNS, extrasaction="ignore")
        writer.writeheader()
        for r in rows:
            writer.writerow({k: ("" if r.get(k) is None else r.get(k)) for k in CSV_COLUMNS})
    with open(os.path.join(out_dir, "results.json"), "w", encoding="utf-8") as f:
        json.dump({"settings": settings, "summary": summary, "files": rows}, f, indent=1)
