#!/usr/bin/env bash
# Builds Kiv and starts the player under Wine, with a private Wine prefix in the
# build folder. The first run makes a demo "profile" beside build/bin/kiv.exe: a
# short playlist of chords this script generates.
#
# With a display (DISPLAY set) the player runs there, inside Wine's desktop window
# with its taskbar; without one, on a private Xvfb display, and the script says
# how to look at it. Runs until the player exits or Ctrl-C, then ends what it started.
#
#   bash scripts/run.sh
# Environment: KIV_BUILD_DIR (default build/), KIV_AUTOPLAY=0 to start without playing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
cmake --build "$build" -j "$(nproc)"

bin="$build/bin"
profile="$bin/profile"
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); printf 'Z:%s' "${p//\//\\}"; }

# The demo profile: chords as WAV, MP3 and OGG, listed in kiv.m3u the way the
# player reads it (ANSI code page, CR LF, full Windows paths).
make_demo_profile() {
  local music="$profile/demo"
  mkdir -p "$music"
  local -a names=("01 C major.wav" "02 A minor.mp3" "03 F major.ogg" "04 G seventh.wav")
  local -a chords=("C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4 F4")
  local i tmp="$music/.chord.wav"
  : >"$profile/kiv.m3u"
  for i in "${!names[@]}"; do
    local name=${names[i]} tones=() t
    for t in ${chords[i]}; do tones+=(pluck "$t"); done
    local count=${#tones[@]}
    local mix
    mix=$(seq -s, 1 $((count / 2)))
    sox -n -r 44100 -c 2 -b 16 -e signed-integer "$tmp" synth 3 "${tones[@]}" remix "$mix" "$mix" \
      gain -n -6 fade 0 3 1
    case "$name" in
      *.wav) mv "$tmp" "$music/$name" ;;
      *.mp3) lame --quiet -q 2 "$tmp" "$music/$name"; rm -f "$tmp" ;;
      *.ogg) oggenc -Q -o "$music/$name" "$tmp"; rm -f "$tmp" ;;
    esac
    printf '%s\r\n' "$(winpath "$music/$name")" >>"$profile/kiv.m3u"
  done
  # Play mode 1: one track after the other, round the list.
  printf '[Config]\r\nPlayMode=1\r\n' >"$profile/profile.ini"
  echo "kiv: made a demo profile in $profile"
}
if [ ! -e "$profile" ]; then
  make_demo_profile
fi

source "$root/scripts/wine-env.sh" "$build"
kiv_trap_cleanup
kiv_prefix_ready
headless=
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  kiv_start_xvfb
  kiv_start_pulse
fi
kiv_start_desktop

probe="$build/tests/e2e/kivprobe.exe"
kiv_exe="$bin/kiv.exe"
stop_player() {
  # Closing through WM_CLOSE lets the player save its position; the pid is the fallback.
  if [ -n "${kiv_pid:-}" ] && kill -0 "$kiv_pid" 2>/dev/null; then
    [ -f "$probe" ] && wine "$probe" --exe "$(winpath "$kiv_exe")" close >/dev/null 2>&1 9>&- || true
    local n
    for n in $(seq 1 50); do kill -0 "$kiv_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$kiv_pid" 2>/dev/null || true
    wait "$kiv_pid" 2>/dev/null || true
  fi
  kiv_stop_all
}
trap stop_player EXIT

(cd "$bin" && exec wine "$kiv_exe" 9>&-) &
kiv_pid=$!
echo "kiv: started $kiv_exe (pid $kiv_pid)"
# The player itself starts silent; the demo is meant to be heard, so once it is up
# it gets the Play command, as if 再生 had been picked (KIV_AUTOPLAY=0 skips this).
if [ "${KIV_AUTOPLAY:-1}" != 0 ] && [ -f "$probe" ] &&
   wine "$probe" --exe "$(winpath "$kiv_exe")" wait 20000 >/dev/null 2>&1 9>&- &&
   wine "$probe" --exe "$(winpath "$kiv_exe")" post 273 258 >/dev/null 2>&1 9>&-; then
  echo "kiv: playing the playlist (停止 in the menu stops it)"
fi
if [ -n "$headless" ]; then
  mkdir -p "$build/artifacts"
  sleep 3
  import -window root "$build/artifacts/run.png" 2>/dev/null || true
  cat <<EOF
kiv: no display here, so Kiv runs on the virtual display $DISPLAY (Wine's desktop
     with its taskbar; the icon sits at the bottom right).
     A screenshot:  DISPLAY=$DISPLAY import -window root shot.png
                    (one was just saved to $build/artifacts/run.png)
EOF
  if command -v x11vnc >/dev/null 2>&1; then
    echo "     To watch and click: x11vnc -display $DISPLAY -localhost -nopw -once, then a VNC viewer on localhost:5900"
  else
    echo "     To watch and click: install x11vnc, run x11vnc -display $DISPLAY -localhost -nopw, then a VNC viewer"
  fi
  echo "     Right-click the icon for the menu; right-click, 終了 (X) ends Kiv. Ctrl-C stops everything."
else
  echo "kiv: Kiv runs in Wine's desktop window on $DISPLAY (icon at the bottom right). Ctrl-C stops it."
fi

set +e
wait "$kiv_pid"
status=$?
kiv_pid=
echo "kiv: the player ended with exit code $status"
exit $status
