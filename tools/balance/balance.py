#!/usr/bin/python3
"""Difficulty report: the autoplayer over many seeds per level and character.

Runs `gloomrun --headless --bot` in parallel processes, one per (level, character, seed), each
for a fixed number of frames (the bot restarts after every lost run), then writes a markdown
report with a table and a PNG plot of survival time, score and camera speed, and the pace of
the runs: when the first enemy and the first hazard come after the view starts to move, and
how many enemies are met, hazards passed and chests opened in minutes 1, 2, 5 and 10.

    tools/balance/balance.py --game build/gloomrun --seeds 30 --out docs/balance.md

Levels whose scene is missing are skipped with a message. Without matplotlib the report is
still written and the tool exits with 3.
"""
import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys
import tempfile

CHARACTERS = ["knight", "lizard", "wizard", "samurai", "holypig"]
LEVELS = ["DarkCastle", "WarCamp", "Hell"]
FPS = 60
SAMPLE_FRAMES = 600  # camera speed samples in a run's record are this many frames apart
PACE_MINUTES = [1, 2, 5, 10]  # the minutes after the view starts to move that the pace is told for
PACE_EVENTS = [("enemies_met", "enemies met"), ("hazards_passed", "hazards passed"),
               ("chests_opened", "chests opened")]


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--game", default="build/gloomrun", help="the game executable")
    p.add_argument("--levels", default=",".join(LEVELS), help="comma-separated scene names")
    p.add_argument("--characters", default=",".join(CHARACTERS), help="comma-separated character names")
    p.add_argument("--seeds", type=int, default=20, help="how many seeds for every level and character")
    p.add_argument("--first-seed", type=int, default=1,
                   help="the first seed (another range is a fresh sample, to tell noise from effect)")
    p.add_argument("--frames", type=int, default=36000, help="frames per session (60 a second)")
    p.add_argument("--jobs", type=int, default=6, help="game processes at once")
    p.add_argument("--out", default="docs/balance.md", help="the markdown report")
    p.add_argument("--plot", default=None, help="the PNG plot (default: beside the report)")
    p.add_argument("--raw", default=None, help="also write every session's runs as JSON here")
    a = p.parse_args(argv)
    a.levels = [s for s in a.levels.split(",") if s]
    a.characters = [s for s in a.characters.split(",") if s]
    if a.plot is None:
        a.plot = os.path.splitext(a.out)[0] + ".png"
    if a.seeds < 1 or a.frames < 1 or a.jobs < 1 or a.first_seed < 1:
        p.error("--seeds, --first-seed, --frames and --jobs must be at least 1")
    return a


def scene_exists(game, level):
    """Asks the game itself: an unknown scene exits with 1 and says so."""
    with tempfile.TemporaryDirectory() as tmp:
        r = subprocess.run([game, "--headless", "--scene", level, "--frames", "1",
                            "--prefs", os.path.join(tmp, "prefs.sqlite")],
                           capture_output=True, text=True)
    if r.returncode == 0:
        return True, ""
    last = (r.stderr.strip().splitlines() or ["it does not start"])[-1]
    return False, "no such scene in this build" if "unknown scene" in last else last


def run_session(game, level, character, seed, frames):
    with tempfile.TemporaryDirectory() as tmp:
        cmd = [game, "--headless", "--bot", "--scene", level, "--frames", str(frames), "--seed", str(seed),
               "--prefs", os.path.join(tmp, "prefs.sqlite"), "--pref-text", "Selected_Character=" + character]
        r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), r.returncode, r.stderr.strip()[-400:]))
    summary = json.loads(r.stdout.strip().splitlines()[-1])
    return {"level": level, "character": character, "seed": seed, "errors": summary.get("errors", 0),
            "runs": summary.get("runs", [])}


def median(xs):
    return statistics.median(xs) if xs else 0.0


def quartiles(xs):
    if len(xs) < 2:
        return (xs[0], xs[0]) if xs else (0.0, 0.0)
    q = statistics.quantiles(xs, n=4, method="inclusive")
    return q[0], q[2]


def summarise(sessions):
    """Per (level, character): the runs of all its sessions."""
    groups = {}
    for s in sessions:
        g = groups.setdefault((s["level"], s["character"]), {"runs": [], "errors": 0, "sessions": 0})
        runs = s["runs"]
        # The run cut short by the session's end says little, unless it is the session's only run.
        if len(runs) > 1 and runs[-1]["end"] == "playing":
            runs = runs[:-1]
        g["runs"].extend(runs)
        g["errors"] += s["errors"]
        g["sessions"] += 1
    rows = []
    for (level, character), g in groups.items():
        runs = [r for r in g["runs"] if r["frames"] > 1]
        secs = [r["frames"] / FPS for r in runs]
        scores = [r["score"] for r in runs]
        minutes = sum(secs) / 60 or 1
        ends = {}
        for r in runs:
            ends[r["end"]] = ends.get(r["end"], 0) + 1
        rows.append({
            "level": level, "character": character, "sessions": g["sessions"], "runs": len(runs),
            "errors": g["errors"], "survival": secs, "scores": scores,
            "median_s": median(secs), "q_s": quartiles(secs),
            "median_score": median(scores), "q_score": quartiles(scores),
            "kills_min": sum(r["kills"] for r in runs) / minutes,
            "coins_min": sum(r["coins"] for r in runs) / minutes,
            "ends": ends,
            "speeds": [r.get("camera_speeds", []) for r in runs],
            "pace": pace(runs),
            "past_right_frames": sum(r.get("past_right_frames", 0) for r in runs),
            "past_right_most": max((r.get("past_right_most", 0) for r in runs), default=0),
            "frames": sum(r["frames"] for r in runs),
        })
    return rows


def played_after_view(run):
    """Seconds the run went on after its view started to move (None: it never moved)."""
    if run.get("view_started") is None:
        return None
    return run["frames"] / FPS - run["view_started"]


def pace(runs):
    """The first enemy and hazard (median seconds after the view moved, over the runs that met
    one, and how many runs did) and, for each of PACE_MINUTES, the mean count of each event in
    that minute over the runs that lasted through it."""
    out = {"runs": 0}
    moved = [r for r in runs if played_after_view(r) is not None]
    out["runs"] = len(moved)
    for key, _ in PACE_EVENTS[:2]:
        firsts = [r[key][0] for r in moved if r.get(key)]
        out["first_" + key] = (median(firsts), len(firsts)) if firsts else (None, 0)
    for m in PACE_MINUTES:
        through = [r for r in moved if played_after_view(r) >= m * 60]
        row = {"runs": len(through)}
        for key, _ in PACE_EVENTS:
            counts = [sum(1 for t in r.get(key, []) if (m - 1) * 60 <= t < m * 60) for r in through]
            row[key] = statistics.mean(counts) if counts else None
        out[m] = row
    return out


def speed_curve(speed_lists):
    """Median camera speed at each sample time over the runs that lasted that long."""
    curve = []
    for i in range(max((len(s) for s in speed_lists), default=0)):
        at = [s[i] for s in speed_lists if len(s) > i]
        if len(at) < max(3, len(speed_lists) // 10):
            break
        curve.append(((i + 1) * SAMPLE_FRAMES / FPS, median(at)))
    return curve


def plot(rows, path, levels, characters):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(1, 3, figsize=(16, 6.2))
    labels, surv, score = [], [], []
    for level in levels:
        for ch in characters:
            row = next((r for r in rows if r["level"] == level and r["character"] == ch), None)
            if row is None:
                continue
            labels.append(ch if len(levels) == 1 else "%s %s" % (level, ch))
            surv.append([s / 60 for s in row["survival"]] or [0])
            score.append(row["scores"] or [0])
    axes[0].boxplot(surv, labels=labels)
    axes[0].set_title("Survival per run")
    axes[0].set_ylabel("minutes")
    axes[1].boxplot(score, labels=labels)
    axes[1].set_title("Score per run")
    axes[1].set_ylabel("score")
    for row in rows:
        curve = speed_curve(row["speeds"])
        if curve:
            name = row["character"] if len(levels) == 1 else "%s %s" % (row["level"], row["character"])
            axes[2].plot([t / 60 for t, _ in curve], [v for _, v in curve], label=name)
    axes[2].set_title("Camera speed (median over runs still going)")
    axes[2].set_xlabel("minutes into the run")
    axes[2].set_ylabel("world units per second")
    axes[2].legend(fontsize=8)
    for ax in axes[:2]:
        ax.tick_params(axis="x", labelsize=8, labelrotation=60)
        for label in ax.get_xticklabels():
            label.set_horizontalalignment("right")
            label.set_rotation_mode("anchor")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def fmt_time(s):
    return "%d:%02d" % (int(s) // 60, int(s) % 60)


def report(rows, args, skipped, plot_name):
    lines = ["# Balance report", "",
             "Made by `tools/balance/balance.py`: the autoplayer (`gloomrun --headless --bot`) played "
             "%d sessions of %s per level and character (seeds %d to %d); after a lost run it starts again, "
             "so a session holds several runs. The run still going when a session stopped is left out, "
             "unless it is the session's only run (then it counts with the time it had)." % (
                 args.seeds, fmt_time(args.frames / FPS), args.first_seed, args.first_seed + args.seeds - 1), "",
             "Made again with `tools/balance/balance.py --levels %s --characters %s --seeds %d%s --frames %d`." % (
                 ",".join(args.requested), ",".join(args.characters), args.seeds,
                 " --first-seed %d" % args.first_seed if args.first_seed != 1 else "", args.frames), ""]
    for level, why in skipped:
        lines.append("Skipped %s: %s" % (level, why))
    if skipped:
        lines.append("")
    lines += ["| level | character | runs | median survival | quartiles | median score | score quartiles "
              "| kills/min | coins/min | runs ended by |",
              "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    order = {(l, c): i for i, (l, c) in enumerate((l, c) for l in args.levels for c in args.characters)}
    for r in sorted(rows, key=lambda r: order.get((r["level"], r["character"]), 0)):
        ends = ", ".join("%s %d" % (k, v) for k, v in sorted(r["ends"].items(), key=lambda kv: -kv[1]))
        lines.append("| %s | %s | %d | %s | %s–%s | %g | %g–%g | %.1f | %.1f | %s |" % (
            r["level"], r["character"], r["runs"], fmt_time(r["median_s"]), fmt_time(r["q_s"][0]),
            fmt_time(r["q_s"][1]), r["median_score"], r["q_score"][0], r["q_score"][1], r["kills_min"],
            r["coins_min"], ends))
    lines.append("")
    for level in args.levels:
        at = [r for r in rows if r["level"] == level]
        if len(at) > 1 and min(r["median_score"] for r in at) > 0:
            hi = max(at, key=lambda r: r["median_score"])
            lo = min(at, key=lambda r: r["median_score"])
            lines.append("%s: the highest median score is %.2f times the lowest (%s %g, %s %g)." % (
                level, hi["median_score"] / lo["median_score"], hi["character"], hi["median_score"],
                lo["character"], lo["median_score"]))
    lines += pace_report(rows, args)
    # A character whose median run outlasts the session has its median score cut by the session too.
    session_s = args.frames / FPS
    capped = ["%s %s" % (r["level"], r["character"]) for r in rows if r["median_s"] >= session_s - 1]
    lines += ["", "Medians as long as a whole session (so the session caps the median score too): %s." % (
        ", ".join(capped) if capped else "none")]
    errors = sum(r["errors"] for r in rows)
    lines += ["", "Errors logged by the game in all sessions: %d." % errors, "",
              "![Survival, score and camera speed](%s)" % plot_name, "",
              "Ends: `edge` the view's left edge caught the player; `enemy` an enemy, its weapon or its "
              "shot; `trap` a trap, lava, pit or gas; `mimic` a mimic's bite; `playing` the session "
              "stopped during the run.", ""]
    return "\n".join(lines)


def pace_report(rows, args):
    order = {(l, c): i for i, (l, c) in enumerate((l, c) for l in args.levels for c in args.characters)}
    lines = ["", "## Pace", "",
             "Counted from the moment the view starts to move. First enemy and first hazard: the median "
             "time over the runs that met one (how many of the runs did, in brackets). Then for each of "
             "minutes %s, the mean number in that minute over the runs that lasted through it "
             "(an enemy is met when it comes within a sword's reach or the hero hurts it from afar; a hazard "
             "is passed when the hero stands beyond it in its corridor)." % ", ".join(str(m) for m in PACE_MINUTES), "",
             "| level | character | first enemy | first hazard | " +
             " | ".join("%s in min %s" % (name, "/".join(str(m) for m in PACE_MINUTES)) for _, name in PACE_EVENTS) +
             " |", "|---|---|---:|---:|" + "---:|" * len(PACE_EVENTS)]

    def first(p, key):
        t, n = p["first_" + key]
        return "none" if t is None else "%d s (%d of %d)" % (round(t), n, p["runs"])

    def per_minute(p, key):
        return " / ".join("–" if p[m][key] is None else "%.1f" % p[m][key] for m in PACE_MINUTES)

    for r in sorted(rows, key=lambda r: order.get((r["level"], r["character"]), 0)):
        p = r["pace"]
        lines.append("| %s | %s | %s | %s | %s |" % (
            r["level"], r["character"], first(p, "enemies_met"), first(p, "hazards_passed"),
            " | ".join(per_minute(p, key) for key, _ in PACE_EVENTS)))
    past = sum(r["past_right_frames"] for r in rows)
    frames = sum(r["frames"] for r in rows) or 1
    most = max((r["past_right_most"] for r in rows), default=0)
    lines += ["", "The hero's sprite stood partly past the view's right edge in %d of %d frames of play (%.2f %%)%s." % (
        past, frames, 100.0 * past / frames, ", by %.1f units at most" % most if past else "")]
    return lines


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if not os.access(args.game, os.X_OK):
        print("balance: no game at %s (build it first)" % args.game, file=sys.stderr)
        return 2
    levels, skipped = [], []
    args.requested = list(args.levels)
    for level in args.levels:
        ok, why = scene_exists(args.game, level)
        if ok:
            levels.append(level)
        else:
            print("balance: skipping %s: %s" % (level, why), file=sys.stderr)
            skipped.append((level, why))
    if not levels:
        print("balance: none of the levels exists", file=sys.stderr)
        return 1
    jobs = [(l, c, s) for l in levels for c in args.characters for s in range(args.first_seed, args.first_seed + args.seeds)]
    sessions = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_session, args.game, l, c, s, args.frames) for l, c, s in jobs]
        for f in concurrent.futures.as_completed(futures):
            sessions.append(f.result())
    sessions.sort(key=lambda s: (s["level"], s["character"], s["seed"]))
    rows = summarise(sessions)
    args.levels = levels
    out_dir = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(out_dir, exist_ok=True)
    # The sessions first: a long run is not lost if the plot cannot be drawn.
    if args.raw:
        with open(args.raw, "w") as f:
            json.dump(sessions, f)
    # The report before the plot: a Python without matplotlib still gets its figures.
    plot_name = os.path.relpath(os.path.abspath(args.plot), out_dir)
    with open(args.out, "w") as f:
        f.write(report(rows, args, skipped, plot_name))
    status = 0
    try:
        plot(rows, args.plot, levels, args.characters)
    except ImportError as e:
        print("balance: the plot %s is not drawn (%s); the report %s is written. A Python with "
              "matplotlib draws the plot." % (args.plot, e, args.out), file=sys.stderr)
        status = 3
    for r in rows:
        print("%-10s %-8s runs %3d  median %s  score %g  kills/min %.1f  coins/min %.1f  %s" % (
            r["level"], r["character"], r["runs"], fmt_time(r["median_s"]), r["median_score"],
            r["kills_min"], r["coins_min"], r["ends"]))
    return status


if __name__ == "__main__":
    sys.exit(main())
