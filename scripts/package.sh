#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own: prefix /usr with the programs in
# /usr/games, the compiler and linker flags of dpkg-buildflags (hardened: fortify, stack
# protector, relro, bindnow, PIE), stripped. Prints the package's path.
#   scripts/package.sh [BUILD_DIR]      (default build-deb; JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DGLOOMRUN_TESTS=OFF -DGLOOMRUN_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
rm -f "$dir"/gloomrun_*.deb
(cd "$dir" && cpack -G DEB >/dev/null 2> >(grep -v "Generating dependency list" >&2))
ls "$dir"/gloomrun_*.deb
