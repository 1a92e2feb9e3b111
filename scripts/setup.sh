#!/usr/bin/env bash
# Installs the Debian packages that Gloomrun needs, with apt-get (using sudo when not root).
# Safe to run again: it does nothing (and says nothing) when all is there.
#
#   scripts/setup.sh          building and playing the desktop game (scripts/run.sh)
#   scripts/setup.sh --test   that, plus the tests, the benchmarks, the checks and the packaging
#                             tools (scripts/test.sh, scripts/checks.sh)
#   scripts/setup.sh --web    the browser build (scripts/web.sh): Debian's emscripten, the source
#                             packages of the libraries it builds, Chromium for the browser test
set -euo pipefail
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

if [ "${1:-}" = "--web" ]; then
  packages=(emscripten binaryen dpkg-dev xz-utils chromium nodejs npm fonts-dejavu-core tcl cmake ninja-build gzip)
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # A node or npm that did not come from Debian is kept (npm ships with some Node.js builds).
  if command -v node >/dev/null && command -v npm >/dev/null; then
    missing=("${missing[@]/nodejs/}"); missing=("${missing[@]/npm/}")
  fi
  read -r -a missing <<<"${missing[*]}"
  # `apt-get source` needs deb-src entries: a copy of each entry this machine installs Debian's
  # binary packages from (as apt reports them), with its options (Signed-By) kept.
  src_list=/etc/apt/sources.list.d/gloomrun-deb-src.sources
  update=""
  if [ ! -e "$src_list" ] && ! apt-get indextargets --format '$(TARGET_OF)' | grep -qx deb-src; then
    entries=$(apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(SOURCESENTRY)' | python3 -c '
import re, sys
seen, out = set(), []
for line in sys.stdin:
    origin, target, entry = line.split()
    if origin != "Debian" or target != "deb" or entry in seen:
        continue
    seen.add(entry)
    path, number = entry.rsplit(":", 1)
    if path.endswith(".sources"):  # deb822: the entry is the n-th stanza
        stanzas = [[l for l in p.splitlines() if not l.startswith("#")]
                   for p in re.split(r"\n\s*\n", open(path).read())]
        stanza = [s for s in stanzas if s][int(number) - 1]
        out.append("\n".join("Types: deb-src" if l.startswith("Types:") else l for l in stanza))
    else:  # one-line form; its line numbers count from 1
        m = re.match(r"deb\s+(\[(.*?)\]\s+)?(\S+)\s+(\S+)\s*(.*)", open(path).read().splitlines()[int(number) - 1])
        if not m:
            continue
        opts = dict(o.split("=", 1) for o in (m.group(2) or "").split() if "=" in o)
        stanza = ["Types: deb-src", "URIs: " + m.group(3), "Suites: " + m.group(4)]
        if m.group(5):
            stanza.append("Components: " + m.group(5))
        if "signed-by" in opts:
            stanza.append("Signed-By: " + opts["signed-by"])
        out.append("\n".join(stanza))
print("\n\n".join(out))
')
    if [ -z "$entries" ]; then
      echo "setup: apt reports no Debian archive to derive deb-src entries from" >&2
      exit 1
    fi
    echo "Adding deb-src entries to $src_list"
    tmp=$(mktemp)
    printf '%s\n' "$entries" >"$tmp"
    $sudo install -m 644 "$tmp" "$src_list"
    rm -f "$tmp"
    update=1
  fi
  [ ${#missing[@]} -eq 0 ] && [ -z "$update" ] && exit 0
  $sudo apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  exit 0
fi

# Building and playing: the compiler, the libraries, the font, and python3 for the bundled web
# time endpoint of the daily reward.
packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libsdl2-mixer-dev libsdl2-image-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core
  libbox2d-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev
  python3
)
if [ "${1:-}" = "--test" ]; then
  # Testing: GoogleTest and Google Benchmark, a virtual display, clang with its sanitizer
  # runtimes, the balance plots, the desktop entry and AppStream validators, the Tiled editor
  # for the chunk maps' round trip, and lintian for the Debian package.
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    clang libclang-rt-dev python3-matplotlib desktop-file-utils appstream
    tiled lintian
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
