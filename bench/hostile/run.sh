#!/usr/bin/env bash
# Runs the hostile-file bench of the audio library: builds what it needs, starts Wine and a
# PulseAudio null sink (scripts/wine-env.sh), then bench_hostile.py.
#   Usage: bench/hostile/run.sh [build-dir]; KIV_BENCH_DEVICE, KIV_BENCH_BASELINE_DLL: see bench_hostile.py
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
cmake --build "$build" --target bass hostile_bench >/dev/null
source "$root/scripts/wine-env.sh" "$build"
kiv_session --pulse
KIV_BUILD_DIR=$build python3 "$root/bench/hostile/bench_hostile.py"
