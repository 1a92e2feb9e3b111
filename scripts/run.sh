#!/usr/bin/env bash
# Builds the game and starts it in a window. Extra arguments go to the game.
# (The store's daily reward needs no server started here: the game starts its own web time
# endpoint when nothing answers at the default address, and ends it when it ends.)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOOMRUN_TESTS=OFF -DGLOOMRUN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target gloomrun

exec build/gloomrun "$@"
