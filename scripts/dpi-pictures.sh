#!/usr/bin/env bash
# Pictures of the tray icon, both tray menus, the notice and the playlist window at 96,
# 144 and 192 DPI on Wine desktops of 1024x768 and 2560x1440 (tests/docs/dpi_pictures.py,
# which also checks them for overlap and clipping), into docs/windows/ as small PNGs.
# Each size and DPI runs in a session of its own on a copy of the build's prefix whose
# LogPixels is set first (Wine reads the DPI once, when its server starts).
#
#   bash scripts/dpi-pictures.sh            (after a build with tests, e.g. scripts/test.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
out=$root/docs/windows
mkdir -p "$out"
status=0
for screen in 1024x768 2560x1440; do
  for dpi in 96 144 192; do
    name=${screen}-${dpi}
    (
      export KIV_SCREEN=$screen
      source "$root/scripts/wine-env.sh" "$build"
      kiv_prefix_ready
      copy=$build/dpi-prefix
      rm -rf "$copy"
      cp -a "$WINEPREFIX" "$copy"
      export WINEPREFIX=$copy
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
      wineserver -w
      kiv_session
      cd "$build"
      PYTHONPATH=$root/tests/e2e KIV_BUILD_DIR=$build KIV_SOURCE_DIR=$root \
        python3 "$root/tests/docs/dpi_pictures.py" "$name" "$dpi"
    ) || status=1
    wineserver_dir=$build/dpi-prefix
    WINEPREFIX=$wineserver_dir wineserver -w 2>/dev/null || true
    for what in tray notice main-menu track-menu playlist; do
      shot=$build/artifacts/dpi/$name-$what.png
      # Few colours and no metadata keep each picture a few kilobytes.
      [ -f "$shot" ] && convert "$shot" -strip -colors 64 "PNG8:$out/$name-$what.png"
    done
  done
done
rm -rf "$build/dpi-prefix"
exit $status
