#!/usr/bin/env bash
# Runs the audio library bench: builds what it needs, starts Wine's desktop and a PulseAudio
# null sink (scripts/wine-env.sh), then bench_audio.py.  Usage: bench/audio/run.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
cmake --build "$build" --target kiv bass decode_bench driver_floor kivprobe >/dev/null
# bass.dll of another commit, built in a temporary worktree, into $build/DIR/bass.dll; prints
# its path, or nothing when it does not build.
build_dll() {
  local commit=$1 dir=$build/$2 tmp ok=1
  tmp=$(mktemp -d)
  git -C "$root" worktree add --detach "$tmp/src" "$commit" >/dev/null 2>&1
  cmake -S "$tmp/src" -B "$tmp/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tmp/src/cmake/mingw-i686.cmake" \
    -DKIV_BUILD_TESTS=OFF >/dev/null && cmake --build "$tmp/build" --target bass >/dev/null || ok=0
  mkdir -p "$dir"
  if [ "$ok" = 1 ]; then cp "$tmp/build/bin/bass.dll" "$dir/bass.dll"; fi
  git -C "$root" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true
  rm -rf "$tmp"
  if [ "$ok" = 1 ]; then echo "$dir/bass.dll"; fi
}
if [ "${KIV_BENCH_ONLY:-}" != pause ]; then
  # The baseline of the joins: bass.dll of the commit before gapless playback (KIV_BENCH_BASELINE
  # names another commit).
  gapless=$(git -C "$root" log -1 --format=%H --grep='^Audio library: gapless' || true)
  base=${KIV_BENCH_BASELINE:-${gapless:+$gapless^}}
  if [ -n "$base" ]; then
    dll=$(build_dll "$base" bench-baseline)
    if [ -n "$dll" ]; then export KIV_BENCH_BASELINE_DLL=$dll; fi
  fi
  # The 16-bit path of the float bench: the library of the commit before float output.
  float=$(git -C "$root" log -1 --format=%H --grep='^Library: float output' || true)
  if [ -n "$float" ]; then
    dll=$(build_dll "$float^" bench-16bit)
    if [ -n "$dll" ]; then export KIV_BENCH_16BIT_DLL=$dll; fi
  fi
fi
# The pause against an idle player: also with the library of the commit before the pause faded
# out and let the device go.
pause=$(git -C "$root" log -1 --format=%H --grep='^Pause fades out' || true)
if [ -n "$pause" ]; then
  dll=$(build_dll "$pause^" bench-pause)
  if [ -n "$dll" ]; then export KIV_BENCH_PAUSE_DLL=$dll; fi
fi
# A pause in a track's last 200 ms: also with the library of the commit before such a pause faded
# out (it held the stopped audio client instead).
held=$(git -C "$root" log -1 --format=%H --grep="^Audio library: a pause in a track's last buffers fades" || true)
if [ -n "$held" ]; then
  dll=$(build_dll "$held^" bench-tail)
  if [ -n "$dll" ]; then export KIV_BENCH_TAIL_DLL=$dll; fi
fi
source "$root/scripts/wine-env.sh" "$build"
kiv_session --pulse
python3 "$root/bench/audio/bench_audio.py"
