#!/usr/bin/env bash
# The long run of the library's stress host (tests/bass/tools/bassstress.cpp): runs of
# KIV_STRESS_RUN seconds each (default 300) until KIV_STRESS_TOTAL seconds (default 3600) have
# passed, six threads on the silent device and the audio client, with the watchdog dumping every
# thread of a call that waits longer than KIV_STRESS_DUMP_MS (default 3000). Each run's output
# goes to build/stress/run-N.log; the summary lines and the totals are printed. The runs have a
# Wine prefix of their own (build/stress/wineprefix), so tests can run on the build's meanwhile.
#   Usage: bench/stress/run.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
# KIV_STRESS_NO_BUILD=1 runs what is built already (while the tree is being changed).
[ "${KIV_STRESS_NO_BUILD:-}" = 1 ] || cmake --build "$build" --target bassstress bassstress_bass >/dev/null
out=$build/stress
mkdir -p "$out/bin"
cp "$build/tests/bass_stress/bassstress.exe" "$build/tests/bass_stress/bass.dll" "$out/bin/"
source "$root/scripts/wine-env.sh" "$out"
kiv_session --pulse
export KIV_STRESS_DUMP_MS=${KIV_STRESS_DUMP_MS:-3000}
run=${KIV_STRESS_RUN:-300}
total=${KIV_STRESS_TOTAL:-3600}
threads=${KIV_STRESS_THREADS:-6}
start=$(date +%s)
n=0 failed=0 crashed=0 dumps=0
while [ $(( $(date +%s) - start )) -lt "$total" ]; do
  n=$((n + 1))
  log=$out/run-$n.log
  set +e
  (cd "$out/bin" && timeout $((run + 120)) wine ./bassstress.exe "$run" "$threads" 0,-1) \
    >"$log" 2>&1
  rc=$?
  set -e
  grep -v fixme "$log" | grep -E '^(seed|stress:|crash|hang|long call)' || true
  [ "$rc" = 0 ] || failed=$((failed + 1))
  [ "$rc" = 3 ] && crashed=$((crashed + 1))
  dumps=$((dumps + $(grep -c '^=== watchdog' "$log" || true)))
  echo "run $n: exit $rc"
done
echo "stress total: $n runs of ${run} s in $(( $(date +%s) - start )) s; failed $failed, crashed $crashed, watchdog dumps $dumps"
[ "$failed" = 0 ]
