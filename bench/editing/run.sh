#!/usr/bin/env bash
# Runs the editing bench under Wine on a private display and prints its figures.
#   bash bench/editing/run.sh [rounds]      (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
cmake --build "$build" --target edit_bench kivmodule >/dev/null
# The module as built now, also when the bench itself did not need linking again.
cp "$build/bin/kiv.dll" "$build/bench/editing/kiv.dll"
source "$root/scripts/wine-env.sh" "$build"
kiv_session
wine "$build/bench/editing/edit_bench.exe" "${1:-5}"
