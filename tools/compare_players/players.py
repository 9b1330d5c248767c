"""The players compared: how each is run to render a module to a 16-bit WAV at RATE, and what
its run cost in CPU time.

  ours        modplay -o OUT.wav --force --seconds CAP MODULE
  openmpt123  --render --no-float --filter 2 --samplerate 44100 --dither 0 --end-time CAP
  xmp         --norc --nocmd -q -i linear -f 44100 -t CAP -o OUT.wav MODULE

openmpt123 (libopenmpt) is the reference the others are measured against; xmp (libxmp) is a
yardstick of how far two good players differ.
"""

from __future__ import annotations

import os
import resource
import shutil
import subprocess

PEERS = ("openmpt123", "xmp")
PLAYERS = ("ours",) + PEERS
REFERENCE = "openmpt123"
RATE = 44100


def command(player: str, tools: dict, seconds: float, module: str, wav: str) -> list[str]:
    cap = f"{seconds:g}"
    if player == "ours":
        return [tools["ours"], "-o", wav, "--force", "--seconds", cap, module]
    if player == "openmpt123":
        # --render writes MODULE.wav beside the module; run() points it at a link. Its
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


def run_measured(cmd: list[str], workdir: str, timeout: float):
    """Runs cmd; returns its exit code (None when it did not finish), its output and the CPU
    seconds (user + system) its process spent. The caller runs one child at a time, so the
    change in this process's children's rusage is that child's."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True, errors="replace",
                              stdin=subprocess.DEVNULL, cwd=workdir, timeout=timeout)
        rc, log = proc.returncode, proc.stdout + proc.stderr
    except subprocess.TimeoutExpired as e:
        rc, log = None, f"timed out after {e.timeout:.0f} s"
    except OSError as e:
        rc, log = None, str(e)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return rc, log, cpu


def run(player: str, tools: dict, seconds: float, module: str, wav: str, workdir: str):
    """Renders module into wav through a link in workdir (openmpt123 writes its render beside
    the module it reads); returns run_measured's exit code, output (with the link's path
    turned back into the module's) and CPU seconds."""
    link = os.path.join(workdir, os.path.basename(module))
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(module, link)
    out_wav = link + ".wav" if player == "openmpt123" else wav
    if os.path.exists(wav):
        os.unlink(wav)
    try:
        rc, log, cpu = run_measured(command(player, tools, seconds, link, out_wav), workdir,
                                    max(600.0, 4 * seconds))
    finally:
        os.unlink(link)
    if out_wav != wav and os.path.exists(out_wav):
        os.replace(out_wav, wav)
    return rc, log.replace(link, module), cpu


def find_tools(modplay: str, openmpt123: str, xmp: str) -> tuple[dict, list[str]]:
    """The programs by player, and the complaints about those that are not programs."""
    tools = {"ours": os.path.abspath(modplay) if os.sep in modplay else modplay,
             "openmpt123": shutil.which(openmpt123) or openmpt123,
             "xmp": shutil.which(xmp) or xmp}
    problems = [f"{player}: {program} is not a program" for player, program in tools.items()
                if not (os.path.isfile(program) and os.access(program, os.X_OK))]
    return tools, problems
