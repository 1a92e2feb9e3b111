#!/usr/bin/env bash
# Checks beyond the unit tests, run by scripts/test.sh on a finished build folder:
#  - the installed game runs from another folder and finds its data;
#  - the generators in tools/ reproduce the committed assets exactly;
#  - every chunk map opens in the Tiled editor and saves back unchanged (when tiled is installed);
#  - the desktop entry and the AppStream metadata are valid;
#  - every benchmark still runs (one short pass, no timing bound).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/checks.sh BUILD_DIR}

step() { printf '\n== %s\n' "$*"; }

step "install smoke test"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
(
  cd "$prefix"
  unset GLOOMRUN_ASSETS
  "$prefix/bin/gloomrun" --version
  summary=$(SDL_AUDIODRIVER=dummy "$prefix/bin/gloomrun" --headless --scene DarkCastle --frames 120 \
            --prefs "$prefix/prefs.sqlite" 2>"$prefix/run.log")
  grep -q '"errors":0' <<<"$summary" || { echo "installed game reported errors:"; cat "$prefix/run.log"; exit 1; }
  echo "installed game ran headless from $prefix with its data"
)

step "generators reproduce the committed assets"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  python3 tools/pixelart/build.py >/dev/null
  python3 tools/pixelart/icon.py >/dev/null
  python3 tools/chunks/make_chunks.py >/dev/null
  python3 tools/chunks/make_warcamp.py >/dev/null
  python3 tools/chunks/make_hell.py >/dev/null
  python3 tools/scenes/make_levels.py >/dev/null
  python3 tools/actors/make_actors.py >/dev/null
  changed=$(git status --porcelain -- assets packaging)
  if [ -n "$changed" ]; then
    echo "the generators in tools/ no longer reproduce these committed files:"
    echo "$changed"
    git --no-pager diff --stat -- assets packaging
    exit 1
  fi
  echo "assets and icons unchanged"
else
  echo "not a git checkout: skipped"
fi

step "chunk maps round-trip through the Tiled editor"
if command -v tiled >/dev/null; then
  python3 tools/chunks/check_tiled.py
else
  echo "tiled is not installed (scripts/setup.sh installs it): skipped"
fi

step "frame log histogram"
log=$(mktemp -d)
printf '# frame steps step_ms draw_ms present_ms\n1 1 0.05 0.9 1.2\n2 1 0.06 0.8 15.1\n3 2 0.11 0.9 1.0\n' >"$log/frames.txt"
tools/framelog/histogram.py "$log/frames.txt" "$log/frames.png"
test -s "$log/frames.png" && echo "tools/framelog/histogram.py drew a frame log"
rm -rf "$log"

step "desktop entry and AppStream metadata"
desktop-file-validate packaging/gloomrun.desktop
appstreamcli validate --no-net --pedantic "$build"/*.metainfo.xml

step "benchmarks, one short pass each"
if compgen -G "$build/bench/bench_*" >/dev/null; then
  for bench in "$build"/bench/bench_*; do
    echo "$(basename "$bench")"
    "$bench" --benchmark_min_time=0.01 >/dev/null
  done
else
  echo "no benchmarks in $build"
fi
