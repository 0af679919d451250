#!/usr/bin/env bash
# Fuzzes the audio library's parsers and decoders natively with libFuzzer, AddressSanitizer and
# UBSan. All of the library code is built with coverage, stb_vorbis (from libstb-dev) included;
# the MPEG decoder runs against a stand-in codec (FakeAcm.cpp).
#   tests/fuzz/run.sh [SECONDS] [TARGET...]   fuzz each target that long (default 600 s), all at once
#   tests/fuzz/run.sh regress                 every file of tests/bass/hostile through every target, once
# Targets: wave mp3 mp3dec ogg vorbis open-wave open-mp3 open-ogg
#   wave      RIFF WAVE parser and PCM decoder       mp3      MPEG probe, frame scanner, info frames
#   mp3dec    MPEG decoder: scanner, codec loop, LAME trimming, drain, rewind
#   ogg       Ogg pages, Vorbis header check, page filter
#   vorbis    the Vorbis decoder (header check, stb_vorbis, decoding, rewind)
#   open-*    the whole open path (decoder choice by content, then decoding), seeded with one format
# The Ogg and Vorbis targets (and open-*) repair page checksums after each mutation
# (OggCrcMutator.h; KIV_FUZZ_RAW_CRC=1 turns that off). Work goes to build-fuzz/ (git-ignored,
# KIV_FUZZ_DIR moves it). Prints, per target, the executions, the edges covered (libFuzzer's cov:),
# the corpus and whether it found anything; exits non-zero on a finding (the input stays in
# build-fuzz/TARGET/findings/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
mode=fuzz
if [ "${1:-}" = regress ]; then
  mode=regress
  shift
  secs=0
else
  secs=${1:-600}
  shift || true
fi
all=(wave mp3 mp3dec ogg vorbis open-wave open-mp3 open-ogg)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
out=${KIV_FUZZ_DIR:-$src/build-fuzz}
mkdir -p "$out/obj"
CC=${CC:-clang}
CXX=${CXX:-clang++}
san=(-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined)
inc=(-I"$src/bass" -I"$here" -I"$here/win32" -I/usr/include)

# Rebuilds an object when its source, a header of ours or the stb_vorbis source is newer.
newest_header=$(ls -t "$src"/bass/*/*.h "$here"/*.h "$here"/win32/*.h /usr/include/stb/stb_vorbis.h | head -1)
compile() {  # compile OBJ SOURCE LANG
  if [ ! -f "$1" ] || [ "$2" -nt "$1" ] || [ "$newest_header" -nt "$1" ] || [ "$0" -nt "$1" ]; then
    "${@:4}" "${san[@]}" -fsanitize=fuzzer-no-link -c -x "$3" "$2" "${inc[@]}" -o "$1.tmp" && mv "$1.tmp" "$1"
  fi
}
objs=()
pids=()
for f in common/MemorySource io/ByteSource decode/Decoder decode/RiffWave dsp/PcmConvert decode/Mp3Frame decode/Mp3Decoder decode/OggPage \
         decode/VorbisSetup decode/WaveDecoder decode/VorbisDecoder decode/OpenDecoder; do
  o="$out/obj/$(basename "$f").o"
  compile "$o" "$src/bass/$f.cpp" c++ "$CXX" -std=c++17 -Wall -Wextra & pids+=($!)
  objs+=("$o")
done
compile "$out/obj/FakeAcm.o" "$here/FakeAcm.cpp" c++ "$CXX" -std=c++17 -Wall -Wextra & pids+=($!)
compile "$out/obj/StbVorbis.o" "$src/bass/decode/StbVorbis.c" c "$CC" -w & pids+=($!)
objs+=("$out/obj/FakeAcm.o" "$out/obj/StbVorbis.o")
for p in "${pids[@]}"; do wait "$p"; done

harness() {  # the source file of a target
  case $1 in open-*) echo fuzz_open ;; *) echo "fuzz_$1" ;; esac
}
harnesses=$(for t in "${targets[@]}"; do harness "$t"; done | sort -u)
pids=()
for h in $harnesses; do
  bin="$out/bin/$h"
  mkdir -p "$out/bin"
  if [ ! -f "$bin" ] || [ "$here/$h.cpp" -nt "$bin" ] || [ "$newest_header" -nt "$bin" ] || [ "$0" -nt "$bin" ] ||
     [ -n "$(find "$out/obj" -newer "$bin" -name '*.o' | head -1)" ]; then
    ( "$CXX" -std=c++17 "${san[@]}" -fsanitize=fuzzer "${inc[@]}" "$here/$h.cpp" "${objs[@]}" -o "$bin.tmp" -lm && mv "$bin.tmp" "$bin" ) &
    pids+=($!)
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

# A failed allocation is a result the code handles, not a finding: let malloc return null as it
# does in the DLL.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

hostile=()
for f in "$src"/tests/bass/hostile/*; do
  case $f in *.py|*.sh|*.md|*.txt) continue ;; esac
  [ -f "$f" ] && hostile+=("$f")
done

if [ $mode = regress ]; then
  status=0
  for h in $harnesses; do
    if "$out/bin/$h" -rss_limit_mb=2048 -timeout=20 "${hostile[@]}" >"$out/regress-$h.txt" 2>&1; then
      echo "regress ${h#fuzz_}: ${#hostile[@]} files, no finding"
    else
      echo "regress ${h#fuzz_}: FINDING (see $out/regress-$h.txt)"
      status=1
    fi
  done
  exit $status
fi

# Seeds: the generated fixtures, the hostile files and the seeds made for the fuzz targets.
if [ ! -f "$out/fixtures/stamp" ]; then
  "$src/tests/bass/make-fixtures.sh" "$out/fixtures" >/dev/null 2>&1
fi
python3 "$here/make-seeds.py" "$out/fixtures" "$out/seeds"
pids=()
for t in "${targets[@]}"; do
  dir="$out/$t"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/seeds"
  rm -f "$dir/seeds/"*
  case $t in
    wave|open-wave) cp "$out"/fixtures/*.wav "$out"/seeds/*.wav "$dir/seeds/" ;;
    mp3|mp3dec|open-mp3) cp "$out"/fixtures/*.mp3 "$out"/seeds/*.mp3 "$dir/seeds/" ;;
    *) cp "$out"/fixtures/*.ogg "$out"/seeds/*.ogg "$dir/seeds/" ;;
  esac
  cp "${hostile[@]}" "$dir/seeds/"
  ( cd "$dir/findings" && "$out/bin/$(harness "$t")" -max_total_time="$secs" -max_len=262144 -timeout=10 \
      -rss_limit_mb=2048 -dict="$here/media.dict" -print_final_stats=1 "$dir/corpus" "$dir/seeds" >"$dir/log.txt" 2>&1 ) &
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
