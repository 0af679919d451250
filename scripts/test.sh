#!/usr/bin/env bash
# Builds Kiv with its tests and runs every test headless: GoogleTest executables
# and end-to-end scripts under ctest, with Wine on a private Xvfb display (Wine's
# desktop and taskbar) and a PulseAudio null sink. Ends with ctest's summary;
# the exit code is ctest's.
#
#   bash scripts/test.sh [ctest arguments...]     e.g. -R e2e_ or -j 8
# Environment: KIV_BUILD_DIR (default build/), KIV_TEST_JOBS (default 4).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DKIV_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)"

source "$root/scripts/wine-env.sh" "$build"
kiv_session --pulse
rm -rf "$build/artifacts" "$build/e2e-runs"
mkdir -p "$build/artifacts"

set +e
ctest --test-dir "$build" --output-on-failure -j "${KIV_TEST_JOBS:-4}" "$@"
status=$?
exit $status
