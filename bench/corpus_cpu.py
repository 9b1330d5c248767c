#!/usr/bin/python3
"""CPU time (user + system of the whole process) of rendering every module of the corpus to a
WAV file with modplay, xmp and openmpt123, summed over the files; the best of --repeat runs per
file and player, so that other work on the machine counts as little as it can.

  corpus_cpu.py [--modplay PATH] [--repeat N] [--players modplay,xmp,openmpt123]
                [--per-file] [--md5 FILE] CORPUS_DIR

CORPUS_DIR holds list.txt (tools/corpus/fetch-corpus). modplay's fixed start-up (the CPU
time of `modplay --help`) is measured beside each file, best of as many runs, so that the
load of the machine at the time weighs on both alike; a file's render loop is its render
less that start-up. --md5 writes the md5 sum of every modplay render, one line a
file, to compare the output before and after a change.
"""

import argparse
import hashlib
import os
import resource
import subprocess
import sys
import tempfile


def cpu_of(command):
    """(user + system, system) seconds of one run of the command (it must succeed)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    system = after.ru_stime - before.ru_stime
    return (after.ru_utime - before.ru_utime) + system, system


def render_commands(modplay, wav):
    return {
        "modplay": lambda f: [modplay, "--force", "-o", wav, f],
        "xmp": lambda f: ["xmp", "-q", "-i", "linear", "-f", "44100", "-o", wav, f],
        "openmpt123": lambda f: ["openmpt123", "--quiet", "--force", "--render", "--no-float", "--filter", "2",
                                 "--dither", "0", "--samplerate", "44100", f],
    }


def md5_of(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("corpus")
    parser.add_argument("--modplay", default=os.path.join(os.path.dirname(__file__), "..", "build", "bin", "modplay"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--players", default="modplay,xmp,openmpt123")
    parser.add_argument("--per-file", action="store_true")
    parser.add_argument("--md5")
    args = parser.parse_args()

    with open(os.path.join(args.corpus, "list.txt")) as f:
        files = [line.strip() for line in f if line.strip()]
    players = args.players.split(",")
    # Removed when the script ends, however it ends (the object's finalizer runs at exit).
    work = tempfile.TemporaryDirectory(prefix="corpus_cpu_")
    tmp = work.name
    wav = os.path.join(tmp, "x.wav")
    commands = render_commands(args.modplay, wav)

    totals = {p: 0.0 for p in players}
    startups = 0.0
    systems = {p: 0.0 for p in players}
    sums = []
    rows = []
    for path in files:
        row = {}
        if "modplay" in players:
            row["start-up"] = min(cpu_of([args.modplay, "--help"])[0] for _ in range(args.repeat))
            startups += row["start-up"]
        for p in players:
            best = None
            for _ in range(args.repeat):
                # Each render makes its file anew, as tools/compare_players does: replacing
                # the last one would add the file system's flush of a replaced file.
                for target in (wav, os.path.join(tmp, os.path.basename(path) + ".wav")):
                    if os.path.exists(target):
                        os.unlink(target)
                # openmpt123 writes FILE.wav beside the module: render a copy in the temporary folder.
                if p == "openmpt123":
                    copy = os.path.join(tmp, os.path.basename(path))
                    if not os.path.exists(copy):
                        with open(path, "rb") as src, open(copy, "wb") as dst:
                            dst.write(src.read())
                    t = cpu_of(commands[p](copy))
                else:
                    t = cpu_of(commands[p](path))
                best = t if best is None else min(best, t)
            row[p] = best[0]
            totals[p] += best[0]
            systems[p] += best[1]
            if p == "modplay" and args.md5:
                sums.append(f"{md5_of(wav)}  {os.path.basename(path)}")
        rows.append((os.path.basename(path), row))

    if args.per_file:
        print("file".ljust(40) + "".join(p.rjust(12) for p in players) +
              ("  loop(ms)" if "modplay" in players else ""))
        for name, row in rows:
            line = name.ljust(40) + "".join(f"{row[p] * 1000:12.1f}" for p in players)
            if "modplay" in players:
                line += f"{(row['modplay'] - row['start-up']) * 1000:10.1f}"
            print(line)
    print(f"files: {len(files)}, best of {args.repeat} runs each")
    for p in players:
        print(f"{p:12s} total CPU {totals[p]:8.3f} s (system {systems[p]:.3f} s)")
    if "modplay" in players:
        loop = totals["modplay"] - startups
        print(f"modplay start-up (--help) {startups / len(files) * 1000:.1f} ms a file; render loops {loop:.3f} s")
        for p in players:
            if p == "modplay":
                continue
            print(f"  {p} / modplay: {totals[p] / totals['modplay']:.2f}x as is, "
                  f"{totals[p] / loop:.2f}x without modplay's start-up")
    if args.md5:
        with open(args.md5, "w") as f:
            f.write("\n".join(sums) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
