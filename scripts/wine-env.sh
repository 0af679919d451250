# Wine environment for running Kiv and its tests; sourced by run.sh and test.sh.
#
# A private 32-bit prefix lives in the build folder (build/wineprefix), booted and
# configured once, then reused. Helpers start a private Xvfb display, a PulseAudio
# server with a null sink on a private socket, and Wine's virtual desktop with its
# taskbar, and stop exactly what they started, by process id.
#
#   source scripts/wine-env.sh [build-dir]
#   kiv_session [--pulse]     # lock, prefix, display, desktop (+ sound); trap on exit
#
# Or piece by piece: kiv_prefix_ready, kiv_start_xvfb, kiv_start_pulse,
# kiv_start_desktop, kiv_stop_all.
# Sourcing twice is harmless: nothing here runs until a function is called.

KIV_SOURCE_DIR=${KIV_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
KIV_BUILD_DIR=${1:-${KIV_BUILD_DIR:-$KIV_SOURCE_DIR/build}}
mkdir -p "$KIV_BUILD_DIR"
KIV_BUILD_DIR=$(cd "$KIV_BUILD_DIR" && pwd)
export KIV_SOURCE_DIR KIV_BUILD_DIR

export WINEPREFIX="$KIV_BUILD_DIR/wineprefix"
export WINEARCH=win32
# Keep the Mono and Gecko installers from blocking the first boot, and keep Wine
# from writing menu entries and file associations into the user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=${WINEDEBUG:--all}

# Wine's virtual desktop: the name "shell" makes Wine 8's explorer draw its
# taskbar (start button and notification area) inside the desktop window.
KIV_DESKTOP_NAME=shell
KIV_SCREEN=${KIV_SCREEN:-1024x768}
# Raised when the prefix set-up changes, so old prefixes are made again.
KIV_PREFIX_STAMP="kiv-prefix-6"

# Kept when sourced again, so that what was started is still stopped.
declare -p KIV_STARTED_PIDS >/dev/null 2>&1 || KIV_STARTED_PIDS=()
KIV_RUNTIME_DIR=${KIV_RUNTIME_DIR:-}

kiv_log() { echo "kiv: $*" >&2; }

# Serialises sessions on one prefix: the desktop of a prefix lives on one X display,
# so two sessions with different displays cannot share it. Held until the shell exits;
# the programs a session runs (ctest and its scripts) inherit the session's hold.
kiv_lock_prefix() {
  [ "${KIV_PREFIX_LOCKED:-}" = "$WINEPREFIX" ] && return 0
  exec 9>"$KIV_BUILD_DIR/wineprefix.lock"
  if ! flock -n 9; then
    kiv_log "waiting for another session on $WINEPREFIX to end"
    flock -w 1800 9 || { kiv_log "prefix lock timed out"; return 1; }
  fi
  export KIV_PREFIX_LOCKED="$WINEPREFIX"
}

# Runs a command in the background with the lock descriptor closed, so that
# daemons never keep the prefix locked, output into build/logs/NAME.log
# (KIV_SPAWN_LOG, or the command's name); the pid lands in KIV_LAST_PID.
kiv_spawn() {
  local log="$KIV_BUILD_DIR/logs/${KIV_SPAWN_LOG:-$(basename "$1")}.log"
  mkdir -p "$KIV_BUILD_DIR/logs"
  "$@" 9>&- </dev/null >>"$log" 2>&1 &
  KIV_LAST_PID=$!
}

kiv_registry_file() {
  # The font link values are REG_MULTI_SZ, written as UTF-16 hex by python.
  python3 - "$1" <<'EOF'
import sys
def multi(*strings):
    data = ''.join(s + '\0' for s in strings) + '\0'
    raw = data.encode('utf-16-le')
    return 'hex(7):' + ','.join('%02x' % b for b in raw)
link = multi('ipag.ttf,IPAGothic')
ui_fonts = ['Tahoma', 'MS Shell Dlg', 'MS Shell Dlg 2', 'Segoe UI',
            'MS UI Gothic', 'Microsoft Sans Serif', 'MS Sans Serif', 'Lucida Sans Unicode',
            'Arial', 'Verdana', 'Courier New', 'Times New Roman']
lines = ['Windows Registry Editor Version 5.00', '',
         r'[HKEY_CURRENT_USER\Software\Wine\WineDbg]', '"ShowCrashDialog"=dword:00000000', '',
         r'[HKEY_CURRENT_USER\Software\Wine\Drivers]', '"Audio"="pulse"', '',
         r'[HKEY_CURRENT_USER\Software\Wine\Explorer]', '"Desktop"="shell"', '',
         r'[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]', '"shell"="%s"' % sys.argv[1], '',
         r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]']
lines += ['"%s"=%s' % (name, link) for name in ui_fonts]
lines += ['', r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]',
          '"MS UI Gothic"="IPAGothic"', '"MS Gothic"="IPAGothic"', '"MS PGothic"="IPAGothic"', '']
# The UI fonts of a Japanese Windows. Wine links Tahoma to the Japanese font only
# in its regular weight, so bold text (captions, a bold list row) would show boxes.
import struct
def logfont(face, weight):
    head = struct.pack('<lllllBBBBBBBB', -12, 0, 0, 0, weight, 0, 0, 0, 1, 0, 0, 0, 0)
    name = face.encode('utf-16-le')
    return 'hex:' + ','.join('%02x' % b for b in head + name + b'\0' * (64 - len(name)))
lines += [r'[HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics]']
lines += ['"%s"=%s' % (key, logfont('MS UI Gothic', weight))
          for key, weight in [('CaptionFont', 700), ('SmCaptionFont', 700), ('MenuFont', 400),
                              ('StatusFont', 400), ('MessageFont', 400), ('IconFont', 400)]]
lines += ['']
sys.stdout.write('\r\n'.join(lines))
EOF
}

kiv_find_font() {
  local f
  for f in /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf /usr/share/fonts/truetype/ipafont-gothic/ipag.ttf \
           /usr/share/fonts/truetype/fonts-japanese-gothic.ttf; do
    [ -f "$f" ] && { readlink -f "$f"; return 0; }
  done
  return 1
}

# Boots and configures the prefix once; later calls only check the stamp.
kiv_prefix_ready() {
  kiv_lock_prefix || return 1
  if [ -f "$WINEPREFIX/$KIV_PREFIX_STAMP" ]; then
    return 0
  fi
  if [ -d "$WINEPREFIX" ]; then
    kiv_log "prefix $WINEPREFIX is incomplete or old; making it again"
    rm -rf "$WINEPREFIX"
  fi
  kiv_log "creating the Wine prefix $WINEPREFIX (once)"
  # Boot first and wait for wineserver to end: parallel first use of a fresh
  # prefix races. No display is needed for this.
  ( unset DISPLAY; wine wineboot -i >"$KIV_BUILD_DIR/wineboot.log" 2>&1 && wineserver -w ) 9>&- || {
    kiv_log "wineboot failed, see $KIV_BUILD_DIR/wineboot.log"; return 1; }
  # Debian's Wine does not look into the folder of its own fonts (fonts-wine),
  # so Tahoma and the rest go into the prefix, where it does.
  local font
  for font in /usr/share/wine/fonts/*.ttf; do
    [ -f "$font" ] && cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  done
  if font=$(kiv_find_font); then
    cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/ipag.ttf"
  else
    kiv_log "no Japanese font found (fonts-ipafont-gothic); menus will show boxes"
  fi
  local reg="$KIV_BUILD_DIR/kiv-prefix.reg"
  kiv_registry_file "$KIV_SCREEN" >"$reg"
  # The registry reaches disk only when wineserver writes it out, at its exit.
  ( unset DISPLAY; wine regedit "Z:${reg//\//\\}" >>"$KIV_BUILD_DIR/wineboot.log" 2>&1 && wineserver -w ) 9>&- ||
    { kiv_log "regedit failed"; return 1; }
  if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" ||
     ! grep -q 'IPAGothic' "$WINEPREFIX/system.reg"; then
    kiv_log "the prefix registry settings did not stick"; return 1
  fi
  touch "$WINEPREFIX/$KIV_PREFIX_STAMP"
}

kiv_runtime_dir() {
  if [ -z "$KIV_RUNTIME_DIR" ]; then
    KIV_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kiv-run.XXXXXX")
  fi
}

# Runs CHECK... every tenth of a second, at most TENTHS times, while process PID lives: 0 as
# soon as it succeeds, 1 when the process has ended or the time is up.
kiv_wait_while_alive() {  # kiv_wait_while_alive PID TENTHS CHECK...
  local pid=$1 tries=$2 i
  shift 2
  for i in $(seq 1 "$tries"); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts Xvfb on a display number it picks itself (-displayfd), sets DISPLAY.
kiv_start_xvfb() {
  kiv_runtime_dir
  local fdfile="$KIV_RUNTIME_DIR/display"
  : >"$fdfile"
  exec 8>"$fdfile"
  kiv_spawn Xvfb -displayfd 8 -screen 0 "${KIV_SCREEN}x24" -nolisten tcp -noreset
  exec 8>&-
  KIV_XVFB_PID=$KIV_LAST_PID
  KIV_STARTED_PIDS+=("$KIV_XVFB_PID")
  if ! kiv_wait_while_alive "$KIV_XVFB_PID" 100 test -s "$fdfile"; then
    kill -0 "$KIV_XVFB_PID" 2>/dev/null || { kiv_log "Xvfb did not start"; return 1; }
  fi
  local n
  n=$(tr -dc '0-9' <"$fdfile")
  [ -n "$n" ] || { kiv_log "Xvfb gave no display number"; return 1; }
  export DISPLAY=":$n"
  export KIV_XVFB_DISPLAY="$DISPLAY"
  kiv_log "Xvfb on display $DISPLAY (pid $KIV_XVFB_PID)"
}

# Starts a PulseAudio server with only a null sink, on a socket of its own.
# The null sink mixes at PulseAudio's default rate, or at KIV_PULSE_RATE where set (a bench
# of a 48 kHz output, as most hardware mixes).
kiv_start_pulse() {
  kiv_runtime_dir
  local dir="$KIV_RUNTIME_DIR/pulse"
  mkdir -p "$dir/state"
  chmod 700 "$dir"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export PULSE_CLIENTCONFIG="$dir/client.conf"
  export PULSE_SERVER="unix:$dir/native"
  PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir/state" XDG_RUNTIME_DIR="$dir" HOME="$dir" \
    kiv_spawn pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --system=no \
      --disallow-exit --disable-shm=yes \
      --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
      --load="module-null-sink sink_name=kiv_null${KIV_PULSE_RATE:+ rate=$KIV_PULSE_RATE}" \
      --log-target=file:"$dir/pulse.log"
  KIV_PULSE_PID=$KIV_LAST_PID
  KIV_STARTED_PIDS+=("$KIV_PULSE_PID")
  if kiv_wait_while_alive "$KIV_PULSE_PID" 100 kiv_pulse_answers "$dir"; then
    kiv_log "PulseAudio null sink on $PULSE_SERVER (pid $KIV_PULSE_PID)"
    return 0
  fi
  kiv_log "PulseAudio did not start (see $dir/pulse.log)"
  return 1
}

kiv_pulse_answers() {  # kiv_pulse_answers DIR: its socket is there and the server answers
  [ -S "$1/native" ] && pactl info >/dev/null 2>&1
}

# Is the taskbar there? With the probe tool built, ask Wine; otherwise look for
# the desktop's X window.
kiv_taskbar_up() {
  local probe="$KIV_BUILD_DIR/tests/e2e/kivprobe.exe"
  if [ -x "$probe" ] || [ -f "$probe" ]; then
    wine "$probe" tray >/dev/null 2>&1 9>&-
  else
    xdotool search --name "^$KIV_DESKTOP_NAME - Wine desktop\$" >/dev/null 2>&1
  fi
}

# Starts Wine's virtual desktop with its taskbar and waits until it is up.
kiv_start_desktop() {
  # By its full path explorer runs in this very process; "wine explorer.exe"
  # would go through start.exe, and its pid would not be the desktop's.
  KIV_SPAWN_LOG=explorer kiv_spawn wine 'C:\windows\system32\explorer.exe' "/desktop=$KIV_DESKTOP_NAME,$KIV_SCREEN"
  KIV_DESKTOP_PID=$KIV_LAST_PID
  KIV_STARTED_PIDS+=("$KIV_DESKTOP_PID")
  kiv_start_keeper
  if kiv_wait_while_alive "$KIV_DESKTOP_PID" 300 kiv_taskbar_up; then
    kiv_log "Wine desktop with taskbar on $DISPLAY (pid $KIV_DESKTOP_PID)"
    return 0
  fi
  kiv_log "Wine's desktop did not come up"
  return 1
}

# Wine ends the desktop process (a system process) once no other Wine process is
# left, which happens between two tests. A probe that only sleeps keeps it.
kiv_start_keeper() {
  local probe="$KIV_BUILD_DIR/tests/e2e/kivprobe.exe"
  if [ ! -f "$probe" ]; then
    kiv_log "no $probe: Wine's desktop ends whenever no program runs"
    return 0
  fi
  KIV_SPAWN_LOG=keeper kiv_spawn wine "$probe" idle
  KIV_STARTED_PIDS+=("$KIV_LAST_PID")
}

# Ends what this shell started, newest first, by process id.
kiv_stop_all() {
  local i pid n
  for ((i = ${#KIV_STARTED_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${KIV_STARTED_PIDS[i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for n in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
    fi
    # The status of a process ended by a signal is not a failure of ours.
    wait "$pid" 2>/dev/null || true
  done
  KIV_STARTED_PIDS=()
  if [ -n "$KIV_RUNTIME_DIR" ] && [ -d "$KIV_RUNTIME_DIR" ]; then
    rm -rf "$KIV_RUNTIME_DIR"
  fi
  KIV_RUNTIME_DIR=
  return 0
}

kiv_trap_cleanup() {
  trap kiv_stop_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Everything a headless run needs: prefix, display, desktop, and with --pulse a
# sound server. Cleans up on exit.
kiv_session() {
  kiv_trap_cleanup
  kiv_prefix_ready || return 1
  kiv_start_xvfb || return 1
  if [ "${1:-}" = --pulse ]; then
    kiv_start_pulse || return 1
  fi
  kiv_start_desktop || return 1
}
