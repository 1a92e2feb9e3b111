#!/usr/bin/env bash
# Builds the game and starts it in a window. Extra arguments go to the game.
#
# The store's daily reward asks a web time endpoint for the date and time. Unless
# GLOOMRUN_TIME_ENDPOINT points elsewhere, the game's own endpoint (tools/webtime) is started
# on the loopback address of the "time_endpoint" setting when nothing answers there, and
# stopped again when the game ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOOMRUN_TESTS=OFF -DGLOOMRUN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target gloomrun

endpoint="${GLOOMRUN_TIME_ENDPOINT:-$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("time_endpoint",""))' assets/settings.json)}"
export GLOOMRUN_TIME_ENDPOINT="$endpoint"
started=""
# Only an endpoint of our own address and port is ours to start: http://127.x.x.x:PORT/PATH.
if [[ "$endpoint" =~ ^http://(127\.[0-9.]+):([0-9]+)(/.*)$ ]] && ! python3 tools/webtime/webtime.py --probe "$endpoint"; then
  python3 tools/webtime/webtime.py --host "${BASH_REMATCH[1]}" --port "${BASH_REMATCH[2]}" --path "${BASH_REMATCH[3]}" \
    >/dev/null 2>&1 &
  started=$!
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    python3 tools/webtime/webtime.py --probe "$endpoint" && break
    sleep 0.2
  done
fi
if [ -n "$started" ]; then
  trap 'kill "$started" 2>/dev/null || true' EXIT
  build/gloomrun "$@"
else
  exec build/gloomrun "$@"
fi
