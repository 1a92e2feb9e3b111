#!/usr/bin/env python3
"""Runs the corridor workload on the raw Box2D programs (bench_box2d_raw: the plain one that
chooses at cell centres; bench_box2d_rules: the enemies' own rules, with Box2D's time-of-impact
pass as it comes and without it as the game has it) and on the game's engine
(bench_enemies) in interleaved rounds, each enemy count in a process of its own, and prints the
tables of bench/README.md: milliseconds per 60 Hz frame (median of the rounds), ours as a share of
the same-rules program, the growth exponent of each side, peak memory, and the work counters
beside the times.

usage: corridor_table.py BUILD_DIR [--rounds 5] [--counts 200,1000,5000] [--baseline OTHER_BUILD_DIR] [--partial FILE]
                         [--cpus 0]
With --baseline, that build's bench_enemies runs in the same rounds (a before/after column). With
--cpus, every run is pinned to those processors (taskset -c), kept free of other work for timing.
The machine's one-minute load average is read before every run; its range is printed.
"""
import argparse
import builtins
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile

COUNTERS = ["cells_per_enemy", "contacts", "touching", "toi_per_frame", "pending_reports"]


LOADS = []


def run(program, n, cpus=None):
    """One run of one enemy count: (counters, peak resident kB)."""
    binary, bench = program
    LOADS.append(os.getloadavg()[0])
    pin = ["taskset", "-c", cpus] if cpus else []
    with tempfile.NamedTemporaryFile(mode="r") as mem:
        out = subprocess.run(pin + ["/usr/bin/time", "-f", "%M", "-o", mem.name, binary, "--benchmark_format=json",
                                    f"--benchmark_filter=^{bench}/{n}/"], check=True, capture_output=True, text=True).stdout
        peak_kb = int(mem.read().split()[-1])
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "aggregate":
            return b, peak_kb
    raise RuntimeError(f"{binary}: no result for {n}")


def exponent(ns, ts):
    """Least-squares slope of log time against log enemies."""
    xs, ys = [math.log(n) for n in ns], [math.log(t) for t in ts]
    mx, my = statistics.mean(xs), statistics.mean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--counts", default="200,1000,5000")
    parser.add_argument("--baseline")
    parser.add_argument("--partial", help="rewrite the tables of the rounds so far into this file after each round")
    parser.add_argument("--cpus", help="pin every run to these processors (taskset -c)")
    args = parser.parse_args(argv)
    counts = [int(c) for c in args.counts.split(",")]
    programs = {"plain": (f"{args.build}/bench/bench_box2d_raw", "BM_Box2dRaw"),
                "rules": (f"{args.build}/bench/bench_box2d_rules", "BM_Box2dRules"),
                "rules_no_toi": (f"{args.build}/bench/bench_box2d_rules", "BM_Box2dRulesNoToi"),
                "ours": (f"{args.build}/bench/bench_enemies", "BM_Enemies")}
    if args.baseline:
        programs["before"] = (f"{args.baseline}/bench/bench_enemies", "BM_Enemies")
    results = {k: {n: [] for n in counts} for k in programs}
    for r in range(args.rounds):
        for n in counts:
            for name, binary in programs.items():
                results[name][n].append(run(binary, n, args.cpus))
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)
        if args.partial:
            # The tables of the rounds so far, for a run that may be cut short.
            with open(args.partial, "w") as out:
                print_tables(results, list(programs), counts, out)
    print_tables(results, list(programs), counts, sys.stdout)
    return 0


def print_tables(results, names, counts, out):
    def print(*a):
        builtins.print(*a, file=out)

    def med(name, n, key):
        return statistics.median(b.get(key, float('nan')) for b, _ in results[name][n])

    def peak(name, n):
        return statistics.median(kb for _, kb in results[name][n]) / 1024

    head = "| enemies | " + " | ".join(f"{k} ms" for k in names) + " | ours / rules | ours / rules_no_toi | ours / plain |"
    if LOADS:
        print(f"Load (one-minute average before each run): {min(LOADS):.0f}-{max(LOADS):.0f}.\n")
    print(head)
    print("|" + " ---: |" * (head.count("|") - 1))
    for n in counts:
        cells = " | ".join(f"{med(k, n, 'frame_ms'):.3f}" for k in names)
        ours = med('ours', n, 'frame_ms')
        print(f"| {n} | {cells} | {ours / med('rules', n, 'frame_ms'):.2f} | "
              f"{ours / med('rules_no_toi', n, 'frame_ms'):.2f} | {ours / med('plain', n, 'frame_ms'):.2f} |")
    if len(counts) > 1:
        print("| growth exponent | " + " | ".join(f"{exponent(counts, [med(k, n, 'frame_ms') for n in counts]):.2f}"
                                               for k in names) + " | | | |")
    print()
    head = "| enemies | program | query ms | physics ms | peak MB | " + " | ".join(COUNTERS) + " |"
    print(head)
    print("|" + " ---: |" * (head.count("|") - 1))
    for n in counts:
        for k in names:
            counters = " | ".join(f"{med(k, n, c):.6g}" for c in COUNTERS)
            print(f"| {n} | {k} | {med(k, n, 'query_ms'):.3f} | {med(k, n, 'physics_ms'):.3f} | {peak(k, n):.1f} | {counters} |")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
