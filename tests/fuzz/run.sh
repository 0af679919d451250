#!/usr/bin/env bash
# Fuzzes the audio library natively with libFuzzer, AddressSanitizer and UBSan: its parsers and
# decoders (all of that code built with coverage, stb_vorbis from libstb-dev included; the MPEG
# decoder runs against a stand-in codec, FakeAcm.cpp) and its tag reader, one target per reader.
#   tests/fuzz/run.sh [SECONDS] [TARGET...]   fuzz each target that long (default 600 s)
#   tests/fuzz/run.sh regress [TARGET...]     every kept input through each target, once
# A group name stands for its targets; no target means every one.
#   media:  wave mp3 mp3dec ogg vorbis open-wave open-mp3 open-ogg
#     wave      RIFF WAVE parser and PCM decoder       mp3      MPEG probe, frame scanner, info frames
#     mp3dec    MPEG decoder: scanner, codec loop, LAME trimming, drain, rewind
#     ogg       Ogg pages, Vorbis header check, page filter
#     vorbis    the Vorbis decoder (header check, stb_vorbis, decoding, rewind)
#     open-*    the whole open path (decoder choice by content, then decoding), seeded with one format
#   tags:   tag-id3v2 tag-trailing tag-ogg tag-flac tag-mp4 tag-asf tag-wav
#     tag-id3v2 ID3v2 tags at the start        tag-trailing  ID3v1, Lyrics3v2, APEv2 and the MP3 length
#     tag-ogg   Ogg Vorbis and Opus            tag-flac      FLAC metadata blocks
#     tag-mp4   MP4 atoms and items            tag-asf       ASF header objects     tag-wav  RIFF chunks
#     Every tag target also runs the whole reader on its input.
# The media targets are seeded with the fixtures of tests/bass/make-fixtures.sh, the seeds of
# make-seeds.py and tests/bass/hostile/, and their kept inputs are tests/bass/hostile/; the tag
# targets' seeds and kept inputs are the files of tests/tags/make-fixtures.sh (real taggers' and
# crafted ones; KIV_TAGS_FIXTURES names a folder of them made already) and tests/tags/hostile/.
# The Ogg and Vorbis targets (and open-*) repair page checksums after each mutation
# (OggCrcMutator.h; KIV_FUZZ_RAW_CRC=1 turns that off). KIV_FUZZ_JOBS fuzzes that many targets at
# a time (default all at once); KIV_FUZZ_ARGS adds libFuzzer options (-fork=1 -ignore_crashes=1
# fuzzes on past a finding). Work goes to build-fuzz/ (git-ignored, KIV_FUZZ_DIR moves it).
# Prints, per target, the time it ran, the executions, the edges covered (libFuzzer's cov:), the corpus and
# whether it found anything; exits non-zero on a finding (the input stays in
# build-fuzz/TARGET/findings/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
fz="$src/tests/fuzz-tags"
mode=fuzz
if [ "${1:-}" = regress ]; then
  mode=regress
  shift
  secs=0
else
  secs=${1:-600}
  shift || true
fi
media=(wave mp3 mp3dec ogg vorbis open-wave open-mp3 open-ogg)
tags=(tag-id3v2 tag-trailing tag-ogg tag-flac tag-mp4 tag-asf tag-wav)
targets=()
for t in "${@:-media tags}"; do
  for w in $t; do
    case $w in
      media) targets+=("${media[@]}") ;;
      tags) targets+=("${tags[@]}") ;;
      wave|mp3|mp3dec|ogg|vorbis|open-wave|open-mp3|open-ogg|tag-id3v2|tag-trailing|tag-ogg|tag-flac|tag-mp4|tag-asf|tag-wav)
        targets+=("$w") ;;
      *) echo "run.sh: no target $w" >&2; exit 2 ;;
    esac
  done
done
want_media=0
want_tags=0
for t in "${targets[@]}"; do
  case $t in tag-*) want_tags=1 ;; *) want_media=1 ;; esac
done
out=${KIV_FUZZ_DIR:-$src/build-fuzz}
mkdir -p "$out/bin"
CC=${CC:-clang}
CXX=${CXX:-clang++}
san=(-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined)
media_inc=(-I"$src/bass" -I"$here" -I"$here/win32" -I/usr/include)
tags_inc=(-I"$src/bass/tags" -I"$src/bass/common" -I"$fz")

# Rebuilds an object when its source, a header of ours, the stb_vorbis source or this script is newer.
newest_header=$(ls -t "$src"/bass/*/*.h "$here"/*.h "$here"/win32/*.h "$fz"/*.h /usr/include/stb/stb_vorbis.h 2>/dev/null |
                head -1 || true)
stale() {  # stale OUTPUT SOURCE...: OUTPUT is missing or older than a source
  [ -f "$1" ] || return 0
  local s
  for s in "${@:2}" "$newest_header" "$0"; do
    [ "$s" -nt "$1" ] && return 0
  done
  return 1
}
compile() {  # compile OBJ SOURCE LANG COMPILER-AND-FLAGS...
  if stale "$1" "$2"; then
    "${@:4}" "${san[@]}" -fsanitize=fuzzer-no-link -c -x "$3" "$2" -o "$1.tmp" && mv "$1.tmp" "$1"
  fi
}
media_objs=()
tags_objs=()
pids=()
if [ $want_media = 1 ]; then
  mkdir -p "$out/obj"
  for f in common/MemorySource io/ByteSource decode/Decoder decode/RiffWave dsp/PcmConvert decode/Mp3Frame decode/Mp3Decoder decode/OggPage \
           decode/VorbisSetup decode/WaveDecoder decode/VorbisDecoder decode/OpenDecoder; do
    o="$out/obj/$(basename "$f").o"
    compile "$o" "$src/bass/$f.cpp" c++ "$CXX" -std=c++17 -Wall -Wextra "${media_inc[@]}" & pids+=($!)
    media_objs+=("$o")
  done
  compile "$out/obj/FakeAcm.o" "$here/FakeAcm.cpp" c++ "$CXX" -std=c++17 -Wall -Wextra "${media_inc[@]}" & pids+=($!)
  compile "$out/obj/StbVorbis.o" "$src/bass/decode/StbVorbis.c" c "$CC" -w "${media_inc[@]}" & pids+=($!)
  media_objs+=("$out/obj/FakeAcm.o" "$out/obj/StbVorbis.o")
fi
if [ $want_tags = 1 ]; then
  mkdir -p "$out/obj-tags"
  for f in "$src"/bass/tags/*.cpp "$src"/bass/common/*.cpp; do
    name=$(basename "$f" .cpp)
    [ "$name" = TagFileSource ] && continue  # Win32 only
    o="$out/obj-tags/$name.o"
    compile "$o" "$f" c++ "$CXX" -std=c++17 -Wall -Wextra "${tags_inc[@]}" & pids+=($!)
    tags_objs+=("$o")
  done
fi
for p in "${pids[@]}"; do wait "$p"; done

harness() {  # the fuzz target binary a target runs
  case $1 in open-*) echo "$out/bin/fuzz_open" ;; tag-*) echo "$out/bin/tags_fuzz_${1#tag-}" ;; *) echo "$out/bin/fuzz_$1" ;; esac
}
pids=()
for bin in $(for t in "${targets[@]}"; do harness "$t"; done | sort -u); do
  name=$(basename "$bin")
  case $name in
    tags_fuzz_*) hsrc="$fz/${name#tags_}.cpp"; objs=("${tags_objs[@]}"); inc=("${tags_inc[@]}") ;;
    *) hsrc="$here/$name.cpp"; objs=("${media_objs[@]}"); inc=("${media_inc[@]}") ;;
  esac
  if stale "$bin" "$hsrc" "${objs[@]}"; then
    ( "$CXX" -std=c++17 -Wall -Wextra "${san[@]}" -fsanitize=fuzzer "${inc[@]}" "$hsrc" "${objs[@]}" -o "$bin.tmp" -lm &&
      mv "$bin.tmp" "$bin" ) &
    pids+=($!)
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

# A failed allocation is a result the code handles, not a finding: let malloc return null as it
# does in the DLL.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# The kept inputs: the crafted media files, and the tag fixtures with the tag reader's findings.
hostile=()
for f in "$src"/tests/bass/hostile/*; do
  case $f in *.py|*.sh|*.md|*.txt) continue ;; esac
  [ -f "$f" ] && hostile+=("$f")
done
tag_inputs=()
if [ $want_tags = 1 ]; then
  fixtures=${KIV_TAGS_FIXTURES:-$out/fixtures-tags}
  if [ -z "${KIV_TAGS_FIXTURES:-}" ] && [ ! -f "$fixtures/stamp" ]; then
    "$src/tests/tags/make-fixtures.sh" "$fixtures" >/dev/null
  fi
  # Every generated file but the sources and the 100 MB one (a hole, which libFuzzer would read whole).
  for f in "$fixtures"/* "$src"/tests/tags/hostile/*; do
    [ -f "$f" ] || continue
    case $(basename "$f") in stamp|*.frames|src*.wav|*.md) continue ;; esac
    [ "$(stat -c %s "$f")" -le $((4 * 1024 * 1024)) ] || continue
    tag_inputs+=("$f")
  done
fi

if [ $mode = regress ]; then
  status=0
  for bin in $(for t in "${targets[@]}"; do harness "$t"; done | sort -u); do
    name=$(basename "$bin")
    case $name in tags_fuzz_*) inputs=("${tag_inputs[@]}") ;; *) inputs=("${hostile[@]}") ;; esac
    case $name in tags_fuzz_*) shown=tag-${name#tags_fuzz_} ;; *) shown=${name#fuzz_} ;; esac
    # With no file to read, libFuzzer would start fuzzing instead.
    [ ${#inputs[@]} -gt 0 ] || { echo "regress $shown: no input files"; exit 1; }
    if "$bin" -rss_limit_mb=2048 -timeout=20 "${inputs[@]}" >"$out/regress-$shown.txt" 2>&1; then
      echo "regress $shown: ${#inputs[@]} files, no finding"
    else
      echo "regress $shown: FINDING (see $out/regress-$shown.txt)"
      status=1
    fi
  done
  exit $status
fi

# Seeds for the media targets: the generated fixtures, the hostile files and the seeds made for them.
if [ $want_media = 1 ]; then
  if [ ! -f "$out/fixtures/stamp" ]; then
    "$src/tests/bass/make-fixtures.sh" "$out/fixtures" >/dev/null 2>&1
  fi
  python3 "$here/make-seeds.py" "$out/fixtures" "$out/seeds"
fi
start() {  # start TARGET: fuzzes it in the background
  local t=$1 dir="$out/$1" dict=$here/media.dict max_len=262144
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/seeds"
  rm -f "$dir/seeds/"*
  case $t in
    tag-*) cp "${tag_inputs[@]}" "$dir/seeds/"; dict=$fz/tags.dict; max_len=131072 ;;
    wave|open-wave) cp "$out"/fixtures/*.wav "$out"/seeds/*.wav "${hostile[@]}" "$dir/seeds/" ;;
    mp3|mp3dec|open-mp3) cp "$out"/fixtures/*.mp3 "$out"/seeds/*.mp3 "${hostile[@]}" "$dir/seeds/" ;;
    *) cp "$out"/fixtures/*.ogg "$out"/seeds/*.ogg "${hostile[@]}" "$dir/seeds/" ;;
  esac
  date +%s >"$dir/started"
  ( cd "$dir/findings" && "$(harness "$t")" -max_total_time="$secs" -max_len=$max_len -timeout=10 \
      -rss_limit_mb=2048 -dict="$dict" -print_final_stats=1 ${KIV_FUZZ_ARGS:-} "$dir/corpus" "$dir/seeds" >"$dir/log.txt" 2>&1 ) &
  pids+=($!)
}
report() {  # report TARGET PID: waits for its run and prints what it did
  local t=$1 result log="$out/$1/log.txt" execs cov corp ran found
  wait "$2" && result=0 || result=$?
  # The inputs this run kept (with -fork=N -ignore_crashes=1 it goes on past them and exits 0).
  found=$(find "$out/$t/findings" -type f -newer "$out/$t/started" | wc -l)
  if [ "$result" = 0 ] && [ "$found" = 0 ]; then
    result="no finding"
  else
    result="FINDING ($found input(s) in $out/$t/findings, see $log)"
    status=1
  fi
  # libFuzzer stops at its first finding, so a run can be shorter than asked.
  ran=$(( $(date +%s) - $(cat "$out/$t/started") ))
  # A forked run prints no final stats: its last status line counts the executions.
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' ||
          grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  corp=$(grep -o 'corp: [0-9]*\(/[0-9]*[a-zA-Z]*\)*' "$log" | tail -1 | cut -d' ' -f2 || echo "?")
  echo "fuzz $t: ${ran}s of ${secs}s, $execs executions, cov $cov, corpus $corp (units/size; $(ls "$out/$t/corpus" | wc -l) new), $result"
}

jobs=${KIV_FUZZ_JOBS:-${#targets[@]}}
[ "$jobs" -ge 1 ] || jobs=${#targets[@]}
status=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for t in "${batch[@]}"; do start "$t"; done
  for i in "${!batch[@]}"; do report "${batch[i]}" "${pids[i]}"; done
done
exit $status
