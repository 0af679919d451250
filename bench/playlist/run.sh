#!/usr/bin/env bash
# Runs the playlist bench under Wine and prints its figures.
#   bench/playlist/run.sh [build-dir] [rounds]
# The track files (110,000 small files, some 450 MB of disk blocks) are made
# once in build/bench/playlist/data and reused by later runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
rounds=${2:-5}
cmake --build "$build" --target playlist_bench >/dev/null
if [ -f "$here/../../scripts/wine-env.sh" ]; then
  # shellcheck source=/dev/null
  source "$here/../../scripts/wine-env.sh" "$build"
  kiv_prefix_ready
fi
exec wine "$build/bench/playlist/playlist_bench.exe" "$rounds"
