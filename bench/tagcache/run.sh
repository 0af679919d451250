#!/usr/bin/env bash
# Runs the tags cache bench under Wine: kiv.dll's window on 20,000 tracks, the first opening
# (every file read) against the second (tags from the cache file), side by side per round.
#   bench/tagcache/run.sh [build-dir] [rounds]
# The tracks (copies of the tag tests' fixtures made by real taggers, some 300 MB) are made
# once in build/bench/tagcache/files and reused.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
rounds=${2:-3}
count=20000
source "$src/bench/copies.sh"
cmake --build "$build" --target tagcache_bench tags_reader_fixtures >/dev/null
data="$build/bench/tagcache"
if [ ! -f "$data/stamp-$count" ]; then
  bench_copies "$data" "$count" "$build/tests/tags_reader/fixtures" ' ' lame_cbr.mp3 lame_vbr.mp3 id3v11.mp3 \
    mid3v2_utf8.mp3 eyed3_utf16.mp3 sjis_v2.mp3 vorbis.ogg opus.opus flac.flac atomic.m4a
fi
echo "== Wine: $(ls "$data/files" | wc -l) tracks"
source "$src/scripts/wine-env.sh" "$build"
kiv_session
wine "$data/tagcache_bench.exe" "$(winepath -w "$data/files")" "$rounds" | tr -d '\r'
