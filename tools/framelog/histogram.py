#!/usr/bin/python3
"""Draws a frame log (gloomrun --frame-log FILE) as a histogram PNG of step, draw and present
times, with the 60 Hz budget marked, so frame pacing can be judged at a glance.

usage: histogram.py FRAMES.txt OUT.png [--title TEXT]
"""
import argparse
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

BUDGET_MS = 1000.0 / 60.0


def read_log(path):
    columns = {"step": [], "draw": [], "present": []}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 5:
                raise ValueError(f"{path}:{number}: expected 5 fields, found {len(parts)}")
            step, draw, present = (float(p) for p in parts[2:])
            columns["step"].append(step)
            columns["draw"].append(draw)
            columns["present"].append(present)
    return columns


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(-(-q * len(ordered) // 1)) - 1))]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log")
    parser.add_argument("png")
    parser.add_argument("--title", default=None)
    args = parser.parse_args(argv)
    try:
        columns = read_log(args.log)
    except (OSError, ValueError) as e:
        print(f"histogram.py: {e}", file=sys.stderr)
        return 1
    frames = len(columns["step"])
    if frames == 0:
        print(f"histogram.py: {args.log} has no frames", file=sys.stderr)
        return 1
    totals = [s + d + p for s, d, p in zip(columns["step"], columns["draw"], columns["present"])]
    top = max(max(totals), BUDGET_MS) * 1.05
    bins = [top * i / 80 for i in range(81)]
    fig, ax = plt.subplots(figsize=(9, 5), dpi=100)
    for name, colour in (("step", "#d9822b"), ("draw", "#2b7bd9"), ("present", "#5aa05a")):
        values = columns[name]
        label = f"{name}: p50 {quantile(values, 0.5):.2f}, p99 {quantile(values, 0.99):.2f}, max {max(values):.2f} ms"
        ax.hist(values, bins=bins, alpha=0.6, color=colour, label=label)
    ax.axvline(BUDGET_MS, color="#b03030", linestyle="--", label=f"60 Hz budget {BUDGET_MS:.1f} ms")
    ax.set_yscale("log")
    ax.set_xlabel("milliseconds")
    ax.set_ylabel("frames")
    ax.set_title(args.title or f"{args.log}: {frames} drawn frames")
    ax.legend(loc="upper right", fontsize="small")
    fig.tight_layout()
    fig.savefig(args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
