#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a GCC Release build (with a virtual display,
# so the window and screenshot tests run too) followed by the install, generator, packaging and
# benchmark checks of scripts/checks.sh; a clang build; then one under AddressSanitizer and
# UndefinedBehaviorSanitizer (without a display: the system's X and D-Bus libraries keep
# allocations the leak checker would report). Warnings are errors in every build. Then a
# short pass of every fuzz target (clang), and the browser build played in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
# Compiles use every core; tests run at most eight at a time (a few of them play sound and
# frames against the wall clock, and a crowded machine makes them wait longer than they mean).
build_jobs=$(nproc 2>/dev/null || echo 2)
jobs=$build_jobs
[ "$jobs" -gt 8 ] && jobs=8

run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$build_jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 90 110); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb_pid=""
  done
fi

# The GCC build is a Release build, as shipped (optimisation brings warnings of its own). Its
# test program also runs once in one process, shuffled and repeated, so that no test leans on
# state another one left behind (ctest runs each test in a process of its own).
SDL_AUDIODRIVER=dummy run build -DCMAKE_BUILD_TYPE=Release -DGLOOMRUN_TESTS=ON -DGLOOMRUN_BENCH=ON \
  -DGLOOMRUN_SANITIZE=OFF -DGLOOMRUN_WERROR=ON
(cd build && SDL_AUDIODRIVER=dummy ./gloomrun_tests --gtest_shuffle --gtest_repeat=2 --gtest_random_seed=1 \
  --gtest_brief=1)
scripts/checks.sh build
CC=clang CXX=clang++ SDL_AUDIODRIVER=dummy run build-clang -DGLOOMRUN_TESTS=ON -DGLOOMRUN_BENCH=OFF \
  -DGLOOMRUN_SANITIZE=OFF -DGLOOMRUN_WERROR=ON
cleanup
xvfb_pid=""
(
  unset DISPLAY WAYLAND_DISPLAY
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export SDL_AUDIODRIVER=dummy
  run build-asan -DGLOOMRUN_SANITIZE=ON -DGLOOMRUN_TESTS=ON -DGLOOMRUN_BENCH=OFF -DGLOOMRUN_WERROR=ON
)
# The data readers under libFuzzer: each target for a fixed time (FUZZ_SECONDS, 30 by default)
# over its seed corpus and every kept reproducer, the targets side by side.
(
  unset DISPLAY WAYLAND_DISPLAY
  export SDL_AUDIODRIVER=dummy
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOOMRUN_FUZZ=ON \
    -DGLOOMRUN_TESTS=OFF -DGLOOMRUN_BENCH=OFF -DGLOOMRUN_WERROR=ON -DFUZZ_SECONDS="${FUZZ_SECONDS:-30}" >/dev/null
  cmake --build build-fuzz -j "$build_jobs"
  (cd build-fuzz && ctest -L fuzz --output-on-failure -j "$jobs")
)
# The browser build (its libraries are built once, then taken from the cache) played in
# headless Chromium: menu taps, a minute of the autoplayer, the coins kept across a reload.
JOBS="$build_jobs" scripts/web.sh --test
