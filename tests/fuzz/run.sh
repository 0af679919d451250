#!/usr/bin/env bash
# Fuzzes the audio library's Win32-free parsers natively with libFuzzer and AddressSanitizer.
#   tests/fuzz/run.sh [SECONDS] [TARGET...]     (default 600 s each; targets: wave mp3 ogg vorbis)
# All targets run at once, one process each. Work goes to build-fuzz/ (git-ignored); seeds are
# the test fixtures. Prints, per target, the executions, the corpus size and whether it found
# anything; exits non-zero on a finding (the crashing input stays in build-fuzz/TARGET/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
secs=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(wave mp3 ogg vorbis)
out=${KIV_FUZZ_DIR:-$src/build-fuzz}
mkdir -p "$out"
CC=${CC:-clang}
CXX=${CXX:-clang++}
flags=(-g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$src/bass" -I/usr/include)

# Seeds: the generated fixtures.
if [ ! -f "$out/fixtures/stamp" ]; then
  "$src/tests/bass/make-fixtures.sh" "$out/fixtures" >/dev/null 2>&1
fi
"$CC" -g -O1 -fsanitize=address,undefined -c -w -x c "$src/bass/StbVorbis.c" -I"$src/bass" -I/usr/include -o "$out/stb_vorbis.o"
common=("$src/bass/ByteSource.cpp" "$src/bass/RiffWave.cpp" "$src/bass/PcmConvert.cpp" "$src/bass/Mp3Frame.cpp"
        "$src/bass/OggPage.cpp" "$src/bass/VorbisSetup.cpp" "$src/bass/WaveDecoder.cpp" "$src/bass/VorbisDecoder.cpp" "$out/stb_vorbis.o")

# A failed allocation is a result the code handles (stb_vorbis sizes its tables from the
# headers), not a finding: let malloc return null as it does in the DLL.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
pids=()
for t in "${targets[@]}"; do
  dir="$out/$t"
  mkdir -p "$dir/corpus" "$dir/findings"
  "$CXX" "${flags[@]}" "$here/fuzz_$t.cpp" "${common[@]}" -o "$dir/fuzz_$t"
  case $t in
    wave) seeds=("$out"/fixtures/*.wav) ;;
    mp3) seeds=("$out"/fixtures/*.mp3) ;;
    *) seeds=("$out"/fixtures/*.ogg) ;;
  esac
  mkdir -p "$dir/seeds"
  cp "${seeds[@]}" "$dir/seeds/"
  ( cd "$dir/findings" && "$dir/fuzz_$t" -max_total_time="$secs" -max_len=262144 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$dir/corpus" "$dir/seeds" >"$dir/log.txt" 2>&1 ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[i]}
  if wait "${pids[i]}"; then result="no finding"; else result="FINDING (see $out/$t/log.txt)"; status=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t/log.txt" | grep -o '[0-9]*$' || echo "?")
  corpus=$(ls "$out/$t/corpus" | wc -l)
  echo "fuzz $t: ${secs}s, $execs executions, corpus $corpus inputs, $result"
done
exit $status
