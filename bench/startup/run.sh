#!/usr/bin/env bash
# Start-up benchmark of kiv.exe against bare.exe under Wine on a private display.
#   bash bench/startup/run.sh [runs]      (default 15 runs of each)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" --target kiv bare kivprobe
source "$root/scripts/wine-env.sh" "$build"
kiv_session
python3 "$root/bench/startup/startup.py" "$@"
