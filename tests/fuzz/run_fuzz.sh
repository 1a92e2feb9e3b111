#!/usr/bin/env bash
# Runs one fuzz target for a fixed time over its seed corpus and every kept reproducer; new
# inputs go to a scratch folder, so the repo's corpus stays as it is.
#   run_fuzz.sh TARGET SECONDS SEED_DIR REGRESSION_DIR
set -euo pipefail
target=$1 seconds=$2 seeds=$3 regressions=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dirs=("$seeds")
[ -d "$regressions" ] && dirs+=("$regressions")
exec "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$PWD/crash-$(basename "$target")-" "$scratch" "${dirs[@]}"
