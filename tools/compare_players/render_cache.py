"""The cache of the peers' render results: what the comparison needs of each render, not the
render itself.

An entry is a folder CACHE/PLAYER/KEY holding result.json (the load result, durations, first
sound, the CPU seconds the render took, the cache format) and, for a render that played,
analysis.npz (the log-envelope and the detail matrix, float32, compressed). The key is made by
the caller from the module's content, the peer's version and its command line. An entry is
written under a temporary name and renamed into place, so a run that stops halfway leaves none
half-written; storing an entry again replaces it (so --fresh-timing refreshes the CPU seconds).
"""

from __future__ import annotations

import json
import os
import shutil
import tempfile
import time
from typing import Optional

import numpy as np

ARRAYS = ("envelope", "detail")
_WORK_PREFIX = ".work-"
_STALE_WORK_SECONDS = 3600.0


def store(entry: str, result: dict, cache_format: int) -> None:
    folder = os.path.dirname(entry)
    os.makedirs(folder, exist_ok=True)
    work = tempfile.mkdtemp(dir=folder, prefix=_WORK_PREFIX)
    try:
        data = {k: v for k, v in result.items() if k not in ARRAYS}
        data["cache_format"] = cache_format
        arrays = {k: np.asarray(result[k], dtype=np.float32) for k in ARRAYS if k in result}
        if arrays:
            np.savez_compressed(os.path.join(work, "analysis.npz"), **arrays)
        with open(os.path.join(work, "result.json"), "w", encoding="utf-8") as f:
            json.dump(data, f)
        _put_in_place(work, entry)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise


def _put_in_place(work: str, entry: str) -> None:
    """Renames work to entry; an entry already there (a run timed again, or another run that
    stored the same meanwhile) is replaced."""
    try:
        os.rename(work, entry)
        return
    except OSError:
        pass
    old = tempfile.mkdtemp(dir=os.path.dirname(entry), prefix=_WORK_PREFIX)
    try:
        os.rename(entry, os.path.join(old, "entry"))
    except OSError:
        pass                      # gone meanwhile
    try:
        os.rename(work, entry)
    except OSError:               # yet another run stored it meanwhile
        shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(old, ignore_errors=True)


def load(entry: str, cache_format: int) -> Optional[dict]:
    try:
        with open(os.path.join(entry, "result.json"), encoding="utf-8") as f:
            result = json.load(f)
        if result.pop("cache_format", None) != cache_format:
            return None
        if result.get("error") is None:
            with np.load(os.path.join(entry, "analysis.npz")) as arrays:
                for name in ARRAYS:
                    result[name] = arrays[name]
        return result
    except (OSError, ValueError, KeyError):
        return None


def prune(cache: str, players: tuple[str, ...], cache_format: int) -> int:
    """Removes the entries of another cache format, which no run of this format reads, and the
    leftovers of a run that stopped an hour or more ago. Returns the number removed."""
    removed = 0
    for player in players:
        folder = os.path.join(cache, player)
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            entry = os.path.join(folder, name)
            if not os.path.isdir(entry):
                continue
            if name.startswith(_WORK_PREFIX):
                if time.time() - os.path.getmtime(entry) < _STALE_WORK_SECONDS:
                    continue      # perhaps another run's, still being written
            elif _format_of(entry) == cache_format:
                continue
            shutil.rmtree(entry, ignore_errors=True)
            removed += 1
    return removed


def _format_of(entry: str) -> Optional[int]:
    try:
        with open(os.path.join(entry, "result.json"), encoding="utf-8") as f:
            return json.load(f).get("cache_format")
    except (OSError, ValueError, AttributeError):
        return None
