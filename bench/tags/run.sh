#!/usr/bin/env bash
# Runs the tag bench: under Wine, the tag reader against the open-and-read baseline on 10,000
# files; natively, the same reader (tagdump, no sanitizers) against python3-mutagen reading the
# same files, for scale.
#   bench/tags/run.sh [build-dir] [rounds]
# The files (copies of the tag tests' fixtures made by real taggers, some 500 MB) are made once
# in build/bench/tags/files and reused.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
rounds=${2:-5}
count=10000
py=${KIV_PYTHON:-/usr/bin/python3}
source "$src/bench/copies.sh"
cmake --build "$build" --target tags_bench >/dev/null
data="$build/bench/tags"
if [ ! -f "$data/stamp-$count" ]; then
  rm -rf "$data/fixtures"
  "$src/tests/tags/make-fixtures.sh" "$data/fixtures" >/dev/null
  # The files of the taggers and encoders only: no crafted or hostile ones, no sources.
  mapfile -t kinds < <(cd "$data/fixtures" && ls lame_*.mp3 id3v1*.mp3 ape.mp3 id3v2_latin1.mp3 mid3v2_*.mp3 eyed3_*.mp3 \
    sjis_*.mp3 noinfo_cbr.mp3 vorbis*.ogg opus*.opus flac*.flac *.m4a wma*.wma wav_*.wav | grep -v shallow | grep -v deep | grep -v atom_size)
  bench_copies "$data" "$count" "$data/fixtures" - "${kinds[@]}"
fi
echo "== Wine: $(ls "$data/files" | wc -l) files"
source "$src/scripts/wine-env.sh" "$build"
kiv_prefix_ready
wine "$build/bench/tags/tags_bench.exe" "$(winepath -w "$data/files")" "$rounds" | tr -d '\r'
wineserver -w

echo "== Native: the same files"
cxx=${KIV_NATIVE_CXX:-$(command -v clang++ || command -v g++)}
"$cxx" -std=c++17 -O2 -I"$src/bass/tags" -I"$src/bass/common" "$src/tests/fuzz-tags/tagdump.cpp" \
  $(ls "$src"/bass/tags/*.cpp "$src"/bass/common/*.cpp | grep -v TagFileSource) -o "$data/tagdump"
files=("$data"/files/*)
"$data/tagdump" -q "${files[@]}" >/dev/null  # warm
t0=$(date +%s.%N); "$data/tagdump" -q "${files[@]}" >"$data/native.txt"; t1=$(date +%s.%N)
"$py" - "$data/files" <<'PY' >"$data/mutagen.txt"
import os, sys, time, mutagen
folder = sys.argv[1]
paths = sorted(os.path.join(folder, n) for n in os.listdir(folder))
def run():
    titles = 0
    for p in paths:
        try:
            f = mutagen.File(p, easy=True)
        except Exception:
            f = None
        if f is not None and f.tags and f.get("title") and f.info.length:
            titles += 1
    return titles
run()
t = time.perf_counter(); n = run(); t = time.perf_counter() - t
print(f"{len(paths) / t:.0f} {n}")
PY
read -r mrate mtitles <"$data/mutagen.txt"
echo "tag reader (native, -O2): $(echo "${#files[@]} / ($t1 - $t0)" | bc) files/s ($(cat "$data/native.txt"))"
echo "python3-mutagen:          $mrate files/s ($mtitles titles with a length)"
