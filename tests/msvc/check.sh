#!/usr/bin/env bash
# Compiles the player, the audio library and the module as Visual C++ would see them,
# compile only: clang in MSVC mode (--target=i686-pc-windows-msvc -fms-extensions)
# against Wine's MSVC-compatible C runtime and Windows headers (Debian's libwine-dev),
# with the build's definitions and warnings, every warning an error. The resource
# files go through llvm-rc, which reads them as Microsoft's rc.exe does. Prints each
# file's diagnostics; the exit code is 1 when any file has one.
#
#   bash tests/msvc/check.sh [source folder]
set -uo pipefail
src=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}" && pwd)
here="$src/tests/msvc"
headers=/usr/include/wine/wine
for need in "$headers/msvcrt/stdlib.h" "$headers/windows/windows.h" /usr/include/stb/stb_vorbis.h; do
  [ -f "$need" ] || { echo "msvc check: $need is missing; run scripts/deps.sh" >&2; exit 1; }
done
for tool in clang llvm-rc; do
  command -v "$tool" >/dev/null || { echo "msvc check: $tool is missing; run scripts/deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As the build does: only stb_vorbis.h from the system's include folder.
mkdir -p "$work/stb-include/stb"
cp /usr/include/stb/stb_vorbis.h "$work/stb-include/stb/"

read -r major minor patch < <(sed -n 's/^#define KIV_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$src/res/version.h" | tr '\n' ' ')

common=(--target=i686-pc-windows-msvc -fms-extensions -fsyntax-only -fno-color-diagnostics
  -nostdinc -isystem "$(clang -print-resource-dir)/include"
  -isystem "$here/include" -isystem "$headers/msvcrt" -isystem "$headers/windows"
  -include "$here/prelude.h"
  -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DNDEBUG
  -I"$src" -I"$src/bass" -I"$src/bass/common" -I"$work/stb-include")
cxx=(-x c++ -std=c++17 -fno-exceptions -fno-rtti -Wall -Wextra -Werror)
# Debian's decoder is compiled as it comes, without warnings, as in the build.
c=(-x c -w)

cd "$src"
files=(app/*.cpp settings/*.cpp playlist/*.cpp playback/*.cpp shell/*.cpp extension/*.cpp
       bass/*/*.cpp bass/*/*.c module/*.cpp)
failed=0
compile() {
  local file=$1 out="$work/$(echo "$1" | tr / _).log"
  if [[ $file == *.c ]]; then
    clang "${common[@]}" "${c[@]}" "$file" >"$out" 2>&1
  else
    clang "${common[@]}" "${cxx[@]}" "$file" >"$out" 2>&1
  fi
  [ -s "$out" ] && { echo "== $file"; cat "$out"; return 1; }
  return 0
}
running=0
for file in "${files[@]}"; do
  compile "$file" &
  running=$((running + 1))
  if [ $running -ge 2 ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

rc_check() {
  local file=$1; shift
  local out="$work/$(echo "$file" | tr / _).rc.log"
  (cd "$(dirname "$file")" && llvm-rc -C 65001 -I "$headers/windows" -I "$headers/msvcrt" "$@" \
    -FO "$work/out.res" "$(basename "$file")") >"$out" 2>&1
  local status=$?
  if [ $status -ne 0 ] || [ -s "$out" ]; then
    echo "== $file"; cat "$out"; return 1
  fi
}
version=(-D "KIV_VERSION_MAJOR=$major" -D "KIV_VERSION_MINOR=$minor" -D "KIV_VERSION_PATCH=$patch")
rc_check res/kiv.rc || failed=1
rc_check bass/api/bass.rc "${version[@]}" || failed=1
rc_check module/kiv.rc "${version[@]}" || failed=1
rc_check res/lang/en.rc || failed=1

echo "msvc check: ${#files[@]} sources and 4 resource files, $([ $failed = 0 ] && echo clean || echo 'with diagnostics')"
exit $failed
