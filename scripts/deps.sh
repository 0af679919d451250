#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; skips what is present.
# Works as root or through sudo.
set -euo pipefail

SUDO=
if [ "$(id -u)" != 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "deps: need root or sudo to install packages" >&2; exit 1; fi
fi

pkgs=(
  cmake ninja-build make git python3
  g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 mingw-w64-i686-dev binutils-mingw-w64-i686
  googletest libgtest-dev
  wine wine32:i386 wine64
  xvfb xdotool x11-utils x11-xserver-utils imagemagick
  pulseaudio pulseaudio-utils
  fonts-ipafont-gothic fonts-wine
  sox lame vorbis-tools mpg123 libstb-dev
  # Wine's Media Foundation decodes through 32-bit GStreamer: Ogg Opus from -base; WMA with
  # the ASF demuxer from -ugly; FLAC (parser and decoder) and the MP4 demuxer from -good;
  # the WMA and AAC decoders from -libav. ffmpeg writes the test files of these formats.
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-ugly:i386
  gstreamer1.0-libav:i386 ffmpeg
  clang libclang-rt-14-dev
  # Taggers and encoders that write the tag reader's test files (tests/tags/make-fixtures.sh);
  # python3-mutagen's mid3v2 and its APEv2 and WAVE writers, and the bench's comparison.
  id3v2 eyed3 python3-mutagen flac opus-tools atomicparsley
  # Wine's MSVC-compatible C runtime and Windows headers, for the MSVC-mode compile check.
  libwine-dev
  # The Japanese locale Wine takes its ANSI code page 932 from (LANG=ja_JP.UTF-8), for the
  # Shift-JIS tags end to end; generated below.
  locales
)

# Wine answers GetACP() with 932 only where the Unix locale ja_JP.UTF-8 exists.
japanese_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  command -v localedef >/dev/null 2>&1 || return 0
  $SUDO localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8 || true
}

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then japanese_locale; exit 0; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
japanese_locale
