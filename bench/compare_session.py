#!/usr/bin/env python3
"""Two builds of session_bench, run in turn so both see the same load.

  bench/compare_session.py OLD_BINARY NEW_BINARY [pairs] [rounds] [folder]

Each pair runs both binaries, the order swapped every other pair. Each run
prints its own medians (of `rounds` rounds); this prints, for every figure,
the median and the mean over the runs of each binary, with the load average
seen when the runs started. Opens and edits are printed to the microsecond;
the mean over many runs still smooths the load the runs share.
"""
import os
import re
import statistics
import subprocess
import sys

FIGURES = [
    (re.compile(r"open as a session / one edit: (\S+) .*open ([\d.]+) ms, edit ([\d.]+) ms"),
     lambda m: [(m.group(1) + " open", float(m.group(2))), (m.group(1) + " edit", float(m.group(3)))]),
    (re.compile(r"protection step: write ([\d.]+) s, re-read ([\d.]+) s"),
     lambda m: [("protection write", float(m.group(1)) * 1e3), ("protection re-read", float(m.group(2)) * 1e3)]),
    (re.compile(r"ours / qpdf: protection [\d.]+x \(([\d.]+) ms vs ([\d.]+) ms\), document info [\d.]+x \(([\d.]+) ms\)"),
     lambda m: [("protection step", float(m.group(1))), ("qpdf in out", float(m.group(2))),
                ("document info step", float(m.group(3)))]),
]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    rounds = sys.argv[4] if len(sys.argv) > 4 else "31"
    folder = sys.argv[5] if len(sys.argv) > 5 else os.environ.get("QUILLET_CORPUS", "../shared/corpus")
    runs = {"old": {}, "new": {}}
    loads = []
    for i in range(pairs):
        order = [("old", old), ("new", new)] if i % 2 == 0 else [("new", new), ("old", old)]
        for tag, binary in order:
            loads.append(os.getloadavg()[0])
            out = subprocess.run([binary, folder, rounds], capture_output=True, text=True, check=True).stdout
            for pattern, read in FIGURES:
                for m in pattern.finditer(out):
                    for name, value in read(m):
                        runs[tag].setdefault(name, []).append(value)
        print(f"pair {i + 1}/{pairs}", file=sys.stderr, flush=True)
    print(f"{pairs} pairs of runs, {rounds} rounds each; load average {statistics.median(loads):.1f} "
          f"(from {min(loads):.1f} to {max(loads):.1f}) on {os.cpu_count()} processors")
    print(f"{'figure (ms)':48} {'old median':>10} {'new median':>10} {'old mean':>9} {'new mean':>9} {'new/old':>7}")
    for name in runs["old"]:
        o, n = runs["old"][name], runs["new"].get(name)
        if not n:
            continue
        ratio = statistics.mean(n) / statistics.mean(o) if statistics.mean(o) else float("nan")
        print(f"{name:48} {statistics.median(o):10.2f} {statistics.median(n):10.2f} "
              f"{statistics.mean(o):9.3f} {statistics.mean(n):9.3f} {ratio:7.2f}")


if __name__ == "__main__":
    main()
