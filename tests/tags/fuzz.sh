#!/usr/bin/env bash
# Fuzzes the tag reader natively with libFuzzer, AddressSanitizer and UBSan: one target per
# reader, seeded with the files of make-fixtures.sh (real taggers' and crafted ones) and the
# findings kept in hostile/.
#   tests/tags/fuzz.sh [SECONDS] [TARGET...]   fuzz each target that long (default 900 s), all at once
#   tests/tags/fuzz.sh regress [FIXTURES]      every fixture and hostile file through every target, once
# Targets: id3v2 trailing ogg flac mp4 asf wav
#   id3v2     ID3v2 tags at the start        trailing  ID3v1, Lyrics3v2, APEv2 and the MP3 length
#   ogg       Ogg Vorbis and Opus            flac      FLAC metadata blocks
#   mp4       MP4 atoms and items            asf       ASF header objects     wav  RIFF chunks
# Every target also runs the whole reader on its input. Work goes to build-fuzz-tags/
# (KIV_TAGS_FUZZ_DIR moves it). Prints, per target, the executions, the edges covered
# (libFuzzer's cov:), the corpus and whether it found anything; exits non-zero on a finding
# (the input stays in the target's findings/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
fz="$src/tests/fuzz-tags"
mode=fuzz
if [ "${1:-}" = regress ]; then
  mode=regress
  fixtures=${2:-}
  secs=0
  set -- 
else
  secs=${1:-900}
  shift || true
fi
all=(id3v2 trailing ogg flac mp4 asf wav)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
out=${KIV_TAGS_FUZZ_DIR:-$src/build-fuzz-tags}
mkdir -p "$out/obj" "$out/bin"
CXX=${CXX:-clang++}
san=(-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined)
inc=(-I"$src/bass/tags" -I"$src/bass/common" -I"$fz")

# Rebuilds an object when its source or any header of the reader is newer.
newest_header=$(ls -t "$src"/bass/tags/*.h "$src"/bass/common/*.h "$fz"/*.h | head -1)
objs=()
pids=()
for f in "$src"/bass/tags/*.cpp "$src"/bass/common/*.cpp; do
  name=$(basename "$f" .cpp)
  [ "$name" = TagFileSource ] && continue  # Win32 only
  o="$out/obj/$name.o"
  objs+=("$o")
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ] || [ "$newest_header" -nt "$o" ] || [ "$0" -nt "$o" ]; then
    ( "$CXX" -std=c++17 -Wall -Wextra "${san[@]}" -fsanitize=fuzzer-no-link -c "$f" "${inc[@]}" -o "$o.tmp" && mv "$o.tmp" "$o" ) &
    pids+=($!)
  fi
done
for p in "${pids[@]}"; do wait "$p"; done
pids=()
for t in "${all[@]}"; do
  bin="$out/bin/fuzz_$t"
  if [ ! -f "$bin" ] || [ "$fz/fuzz_$t.cpp" -nt "$bin" ] || [ "$newest_header" -nt "$bin" ] || [ "$0" -nt "$bin" ] ||
     [ -n "$(find "$out/obj" -newer "$bin" -name '*.o' | head -1)" ]; then
    ( "$CXX" -std=c++17 -Wall -Wextra "${san[@]}" -fsanitize=fuzzer "${inc[@]}" "$fz/fuzz_$t.cpp" "${objs[@]}" -o "$bin.tmp" &&
      mv "$bin.tmp" "$bin" ) &
    pids+=($!)
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

# A failed allocation is a result the reader handles, not a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

if [ -z "${fixtures:-}" ]; then
  fixtures="$out/fixtures"
  [ -f "$fixtures/stamp" ] || "$here/make-fixtures.sh" "$fixtures" >/dev/null
fi
# Every generated file but the sources and the 100 MB one (a hole, which libFuzzer would read whole).
inputs=()
for f in "$fixtures"/* "$here"/hostile/*; do
  [ -f "$f" ] || continue
  case $(basename "$f") in stamp|*.frames|src*.wav|*.md) continue ;; esac
  [ "$(stat -c %s "$f")" -le $((4 * 1024 * 1024)) ] || continue
  inputs+=("$f")
done

if [ $mode = regress ]; then
  status=0
  for t in "${all[@]}"; do
    if "$out/bin/fuzz_$t" -rss_limit_mb=2048 -timeout=20 "${inputs[@]}" >"$out/regress-$t.txt" 2>&1; then
      echo "regress $t: ${#inputs[@]} files, no finding"
    else
      echo "regress $t: FINDING (see $out/regress-$t.txt)"
      status=1
    fi
  done
  exit $status
fi

pids=()
for t in "${targets[@]}"; do
  dir="$out/$t"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/seeds"
  rm -f "$dir/seeds/"*
  cp "${inputs[@]}" "$dir/seeds/"
  ( cd "$dir/findings" && "$out/bin/fuzz_$t" -max_total_time="$secs" -max_len=131072 -timeout=10 \
      -rss_limit_mb=2048 -dict="$fz/tags.dict" -print_final_stats=1 "$dir/corpus" "$dir/seeds" >"$dir/log.txt" 2>&1 ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[i]}
  if wait "${pids[i]}"; then result="no finding"; else result="FINDING (see $out/$t/log.txt)"; status=1; fi
  log="$out/$t/log.txt"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  corp=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2 || echo "?")
  echo "fuzz $t: ${secs}s, $execs executions, cov $cov, corpus $corp (units/size; $(ls "$out/$t/corpus" | wc -l) new), $result"
done
exit $status
