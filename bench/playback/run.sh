#!/usr/bin/env bash
# Runs the skip bench under Wine and prints its figures.
#   bench/playback/run.sh [build-dir] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
rounds=${2:-5}
cmake --build "$build" --target skip_bench >/dev/null
if [ -f "$here/../../scripts/wine-env.sh" ]; then
  # shellcheck source=/dev/null
  source "$here/../../scripts/wine-env.sh" "$build"
  kiv_prefix_ready
fi
exec wine "$build/bench/playback/skip_bench.exe" "$rounds"
