#!/usr/bin/env bash
# Rate converter bench: makes a 30 s piece of music at 44.1 and at 96 kHz (tests/bass/musicpiece.py),
# converts each with ffmpeg's soxr at high precision for the reference (44.1 -> 48, 96 -> 44.1),
# and runs resample_bench.exe under Wine on them: the windowed-sinc converter beside the old
# Catmull-Rom one.  Usage: bench/resample/run.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
cmake --build "$build" --target resample_bench >/dev/null
source "$root/scripts/wine-env.sh" "$build"
kiv_prefix_ready
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-resample.XXXXXX")
trap 'rm -rf "$work"' EXIT
args=()
for pair in 44100:48000 96000:44100; do
  in=${pair%:*} out=${pair#*:}
  python3 -c "import sys; sys.path.insert(0, sys.argv[1]); import musicpiece; musicpiece.make_music(sys.argv[2], int(sys.argv[3]), 30)" \
    "$root/tests/bass" "$work/music$in.wav" "$in"
  ffmpeg -loglevel error -i "$work/music$in.wav" -f f32le -acodec pcm_f32le "$work/in$in.f32"
  ffmpeg -loglevel error -i "$work/music$in.wav" -af "aresample=$out:resampler=soxr:precision=28" \
    -f f32le -acodec pcm_f32le "$work/ref$in-$out.f32"
  args+=("$(winepath -w "$work/in$in.f32" 2>/dev/null)" "$in" "$(winepath -w "$work/ref$in-$out.f32" 2>/dev/null)" "$out")
done
wine "$build/bench/resample/resample_bench.exe" "${args[@]}" 2>/dev/null
