#!/usr/bin/env bash
# Builds the rate converter's tests natively (the build machine's clang++ or g++ and Debian's
# GoogleTest, libgtest-dev) and runs them.  Usage: native-test.sh OUTPUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:?output folder}
mkdir -p "$out"
cxx=${KIV_NATIVE_CXX:-$(command -v clang++ || command -v g++)}
flags=(-std=c++17 -O2 -Wall -Wextra -I"$src/bass")
case $(uname -m) in x86_64|i?86) flags+=(-msse2) ;; esac
"$cxx" "${flags[@]}" "$here/ResamplerTest.cpp" "$src/bass/dsp/Resampler.cpp" -lgtest -lgtest_main -pthread \
  -o "$out/resampler_test"
exec "$out/resampler_test" --gtest_color=no
