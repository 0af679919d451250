#!/usr/bin/env bash
# Runs the seek bench: makes its files (an hour of VBR MP3 twice, with and without a Xing table,
# a minute of WAV, MP3 and Ogg, half an hour of AAC in MP4), builds what it needs, starts Wine's desktop with a
# PulseAudio null sink (scripts/wine-env.sh), then seek_bench.exe.  Usage: bench/seek/run.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
cmake --build "$build" --target bass seek_bench >/dev/null
media=$build/bench/seek/media
mkdir -p "$media"
if [ ! -f "$media/hour_vbr_noxing.mp3" ]; then
  sox -q -n -r 44100 -c 2 -b 16 -e signed-integer "$media/hour.wav" synth 3600 sine 200-2000 gain -6
  lame --quiet -V 5 -q 7 "$media/hour.wav" "$media/hour_vbr_xing.mp3"
  lame --quiet -t -V 5 -q 7 "$media/hour.wav" "$media/hour_vbr_noxing.mp3"
  rm -f "$media/hour.wav"
  sox -q -n -r 44100 -c 2 -b 16 -e signed-integer "$media/tone.wav" synth 60 sine 300-900 gain -6
  lame --quiet -V 2 "$media/tone.wav" "$media/tone.mp3"
  oggenc --quiet -q 5 -o "$media/tone.ogg" "$media/tone.wav"
fi
if [ ! -f "$media/half_hour.m4a" ]; then
  sox -q -n -r 44100 -c 2 -b 16 -e signed-integer "$media/half.wav" synth 1800 sine 200-2000 gain -6
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$media/half.wav" -c:a aac -b:a 128k "$media/half_hour.m4a"
  rm -f "$media/half.wav"
fi
cp "$build/bin/bass.dll" "$build/bench/seek/"
source "$root/scripts/wine-env.sh" "$build"
kiv_session --pulse
wine "$build/bench/seek/seek_bench.exe" "$(winepath -w "$media")"
