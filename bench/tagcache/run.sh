#!/usr/bin/env bash
# Runs the tags cache bench under Wine: kiv.dll's window on 20,000 tracks, the first opening
# (every file read) against the second (tags from the cache file), side by side per round.
#   bench/tagcache/run.sh [build-dir] [rounds]
# The tracks (copies of the tag tests' fixtures made by real taggers, some 300 MB) are made
# once in build/bench/tagcache/files and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
build=$(cd "$build" && pwd)
rounds=${2:-3}
count=20000
cmake --build "$build" --target tagcache_bench tags_reader_fixtures >/dev/null
data="$build/bench/tagcache"
fixtures="$build/tests/tags_reader/fixtures"
if [ ! -f "$data/stamp-$count" ]; then
  rm -rf "$data/files"
  mkdir -p "$data/files"
  kinds=(lame_cbr.mp3 lame_vbr.mp3 id3v11.mp3 mid3v2_utf8.mp3 eyed3_utf16.mp3 sjis_v2.mp3 vorbis.ogg opus.opus
         flac.flac atomic.m4a)
  for ((i = 0; i < count; i++)); do
    k=${kinds[i % ${#kinds[@]}]}
    cp "$fixtures/$k" "$data/files/$(printf '%05d' "$i") $k"
  done
  touch "$data/stamp-$count"
fi
echo "== Wine: $(ls "$data/files" | wc -l) tracks"
source "$src/scripts/wine-env.sh" "$build"
kiv_session
wine "$data/tagcache_bench.exe" "$(winepath -w "$data/files")" "$rounds" | tr -d '\r'
