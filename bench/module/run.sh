#!/usr/bin/env bash
# Times the playlist window's opening on 20,000 tracks, a baseline kiv.dll against this build's.
#   bench/module/run.sh BASELINE_KIV_DLL [build-dir] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
baseline=$1
build=${2:-$here/../../build}
cmake --build "$build" --target kiv kivmodule kivprobe >/dev/null
# shellcheck source=/dev/null
source "$here/../../scripts/wine-env.sh" "$build"
kiv_session --pulse
KIV_BUILD_DIR=$build python3 "$here/open_window.py" "$baseline" "${3:-2}"
