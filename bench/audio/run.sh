#!/usr/bin/env bash
# Runs the audio library bench: builds what it needs, starts Wine's desktop and a PulseAudio
# null sink (scripts/wine-env.sh), then bench_audio.py.  Usage: bench/audio/run.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
cmake --build "$build" --target kiv bass decode_bench driver_floor kivprobe >/dev/null
source "$root/scripts/wine-env.sh" "$build"
kiv_session --pulse
python3 "$root/bench/audio/bench_audio.py"
