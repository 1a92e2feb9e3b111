#!/usr/bin/env bash
# Checks beyond the unit tests, run by scripts/test.sh on a finished build folder:
#  - the game installed into a user prefix, and as a Debian package, starts by name from a
#    folder that holds an assets/ folder, plays a level and claims the daily reward with no
#    server started by hand; the package is lintian clean (no error, no warning);
#  - the generators in tools/ reproduce the committed assets exactly;
#  - every chunk map opens in the Tiled editor and saves back unchanged (when tiled is installed);
#  - the desktop entry and the AppStream metadata are valid;
#  - every benchmark still runs (one short pass, no timing bound).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/checks.sh BUILD_DIR}

step() { printf '\n== %s\n' "$*"; }

# Plays an installed game as a player would start it: by name, from PATH, in a folder that holds
# an assets/ folder of something else, with no time endpoint started by hand. One level with the
# autoplayer, then the store's daily reward claimed in the menu.
play_installed() {
  local bindir=$1 where
  where=$(mktemp -d)
  mkdir -p "$where/assets/scenes"   # someone else's data: the game must not take it
  local endpoint=http://127.0.0.1:8765/time ours=1
  python3 tools/webtime/webtime.py --probe "$endpoint" && ours=0   # another endpoint already answers there
  printf '{"frame": 3, "press": "StorePage_Button"}\n{"frame": 5, "press": "RewardClicked"}\n' >"$where/claim.jsonl"
  local status=0
  (
    cd "$where"
    unset GLOOMRUN_ASSETS GLOOMRUN_TIME_ENDPOINT
    export PATH="$bindir:$PATH" HOME="$where" XDG_DATA_HOME="$where/data" XDG_STATE_HOME="$where/state" \
           XDG_CONFIG_HOME="$where/config" SDL_AUDIODRIVER=dummy
    [ "$(command -v gloomrun)" = "$bindir/gloomrun" ] || { echo "gloomrun is not $bindir/gloomrun on PATH"; exit 1; }
    gloomrun --version
    level=$(gloomrun --headless --scene DarkCastle --frames 600 --bot 2>level.log) ||
      { echo "the installed game failed to play a level:"; cat level.log; exit 1; }
    grep -q '"errors":0' <<<"$level" || { echo "the installed game reported errors:"; cat level.log; exit 1; }
    grep -q '"state":"Playing"\|"state":"GameOver"' <<<"$level" || { echo "no level ran: $level"; exit 1; }
    menu=$(gloomrun --headless --scene MainMenu --frames 20 --input claim.jsonl --pref-text Opened_Game=true \
           2>menu.log) || { echo "the installed game failed in the menu:"; cat menu.log; exit 1; }
    grep -q '"coins":50' <<<"$menu" && grep -q '"errors":0' <<<"$menu" ||
      { echo "the daily reward was not claimed: $menu"; cat menu.log; exit 1; }
    echo "started by name from $where: played DarkCastle and claimed the daily reward"
  ) || status=$?
  if [ $status -eq 0 ] && [ $ours -eq 1 ] && python3 tools/webtime/webtime.py --probe "$endpoint"; then
    echo "the time endpoint the game started still runs after the game ended"
    status=1
  fi
  rm -rf "$where"
  return $status
}

step "install into a user prefix"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
play_installed "$prefix/bin"

step "Debian package: lintian, installed with dpkg"
if command -v lintian >/dev/null && command -v dpkg-buildflags >/dev/null; then
  deb=$(scripts/package.sh "$build-deb")
  lintian --fail-on error,warning "$deb" 2> >(grep -v "root privileges" >&2) && echo "lintian: no error, no warning"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
    echo "no root: the package is not installed"
  else
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install --reinstall -y -qq "./$deb" >/dev/null
    trap 'rm -rf "$prefix"; $sudo dpkg -r gloomrun >/dev/null' EXIT
    play_installed /usr/games
  fi
else
  echo "lintian or dpkg-buildflags is missing (scripts/test.sh installs them): skipped"
fi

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
  echo "tiled is not installed (scripts/setup.sh --test installs it): skipped"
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
