#!/usr/bin/env python3
"""Opens every chunk map in the Tiled editor (its command line, no window) and saves a copy;
reports each map whose copy differs from it in anything but Tiled's own version stamps.

  python3 tools/chunks/check_tiled.py [map.tmj ...]     # default: every map in assets/chunks

Needs the `tiled` program (Debian package tiled). Exit status 1 when a map changed.
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

import make_chunks

STAMPS = ("version", "tiledversion")


def differences(ours, theirs, path=""):
    if isinstance(ours, dict) and isinstance(theirs, dict):
        out = []
        for k in sorted(set(ours) | set(theirs)):
            if k in STAMPS and not path:
                continue
            if k not in theirs:
                out.append("%s/%s dropped" % (path, k))
            elif k not in ours:
                out.append("%s/%s added: %s" % (path, k, json.dumps(theirs[k])[:60]))
            else:
                out += differences(ours[k], theirs[k], path + "/" + k)
        return out
    if isinstance(ours, list) and isinstance(theirs, list):
        if len(ours) != len(theirs):
            return ["%s: %d entries, now %d" % (path, len(ours), len(theirs))]
        out = []
        for i, (a, b) in enumerate(zip(ours, theirs)):
            out += differences(a, b, "%s/%d" % (path, i))
        return out
    if ours != theirs and not (isinstance(ours, (int, float)) and isinstance(theirs, (int, float))
                               and float(ours) == float(theirs)):
        return ["%s: %s, now %s" % (path, json.dumps(ours)[:40], json.dumps(theirs)[:40])]
    return []


def main(maps):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    changed = 0
    for path in maps:
        # Tiled writes the tileset image's path relative to the copy, so the copy goes beside the map
        fd, out = tempfile.mkstemp(suffix=".tmj", dir=os.path.dirname(os.path.abspath(path)))
        os.close(fd)
        try:
            subprocess.run(["tiled", "--export-map", "json", os.path.abspath(path), out], env=env,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(path) as a, open(out) as b:
                diff = differences(json.load(a), json.load(b))
        finally:
            os.remove(out)
        if diff:
            changed += 1
            print("%s: %d changes, first: %s" % (os.path.basename(path), len(diff), "; ".join(diff[:4])))
    print("%d of %d maps change when saved by Tiled" % (changed, len(maps)))
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or sorted(glob.glob(os.path.join(make_chunks.OUT, "*.tmj")))))
