#!/usr/bin/env python3
"""Runs the corridor workload on raw Box2D (bench_box2d_raw) and on the game's engine
(bench_enemies) in interleaved rounds and prints the table of bench/README.md: milliseconds
per 60 Hz frame, the median of the rounds, and the game's time as a share of raw Box2D's.

usage: corridor_table.py BUILD_DIR [--rounds 3] [--baseline OTHER_BUILD_DIR]
With --baseline, that build's bench_enemies runs in the same rounds (a before/after table).
"""
import argparse
import json
import statistics
import subprocess
import sys


def run(binary):
    out = subprocess.run([binary, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    frames = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        n = int(b["name"].split("/")[1])
        # The game's benchmark reports its mean frame time; raw Box2D's time is for 600 frames.
        ms = b["frame_ms"] if "frame_ms" in b else b["real_time"] / 600.0
        frames.setdefault(n, []).append(ms)
    return {n: statistics.median(v) for n, v in frames.items()}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--baseline")
    args = parser.parse_args(argv)
    programs = {"raw": f"{args.build}/bench/bench_box2d_raw", "ours": f"{args.build}/bench/bench_enemies"}
    if args.baseline:
        programs["before"] = f"{args.baseline}/bench/bench_enemies"
    rounds = {k: [] for k in programs}
    for _ in range(args.rounds):
        for name, binary in programs.items():
            rounds[name].append(run(binary))
    med = {k: {n: statistics.median(r[n] for r in v) for n in v[0]} for k, v in rounds.items()}
    head = "| enemies | raw Box2D | " + ("before | " if args.baseline else "") + "ours | ours / Box2D |"
    print(head)
    print("|" + " ---: |" * (head.count("|") - 1))
    for n in sorted(med["raw"]):
        # An older baseline may not have every case.
        before = (f"{med['before'][n]:.3f} | " if n in med["before"] else "— | ") if args.baseline else ""
        print(f"| {n} | {med['raw'][n]:.3f} | {before}{med['ours'][n]:.3f} | {med['ours'][n] / med['raw'][n]:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
