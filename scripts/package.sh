#!/usr/bin/env bash
# Builds the release of Kiv and packs the download, build/dist/kiv-VERSION-win32.zip:
# kiv.exe, bass.dll, kiv.dll, kiv-en.dll (the English texts), readme.txt, license.txt
# and the folder profile with a profile.ini that lists every setting at its default
# and an empty kiv.m3u. VERSION
# comes from res/version.h. One commit gives the same bytes on every run: the build
# keeps its folders and the link time out of the binaries, and the zip has a fixed
# order and the time of the last commit on every entry.
#
#   bash scripts/package.sh
# Environment: KIV_BUILD_DIR (default build/); the release is built in BUILD/release
# (KIV_RELEASE_DIR) with the products only, the zip lands in BUILD/dist
# (KIV_DIST_DIR). SOURCE_DATE_EPOCH overrides the entries' time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
release=${KIV_RELEASE_DIR:-$build/release}
dist=${KIV_DIST_DIR:-$build/dist}

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF >/dev/null
cmake --build "$release" --target kiv bass kivmodule kivlang_en

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

python3 - "$root" "$release/bin" "$dist" <<'PYTHON'
import os
import re
import sys
import time
import zipfile

root, bin_dir, dist = sys.argv[1:4]

with open(os.path.join(root, 'res', 'version.h')) as f:
    header = f.read()
version = '.'.join(re.search(r'#define KIV_VERSION_%s (\d+)' % part, header).group(1)
                   for part in ('MAJOR', 'MINOR', 'PATCH'))


def read(*path):
    with open(os.path.join(root, *path), 'rb') as f:
        return f.read()


def windows_text(data):
    """CR LF line ends, as Notepad of every Windows version shows them."""
    return data.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def binary(name):
    with open(os.path.join(bin_dir, name), 'rb') as f:
        return f.read()


readme = read('scripts', 'package', 'readme.txt').replace(b'@VERSION@', version.encode('ascii'))
license_text = read('LICENSE') + b'\n\n' + read('scripts', 'package', 'notices.txt')
entries = [
    ('kiv.exe', binary('kiv.exe')),
    ('bass.dll', binary('bass.dll')),
    ('kiv.dll', binary('kiv.dll')),
    ('kiv-en.dll', binary('kiv-en.dll')),
    # UTF-8 with a byte order mark, so Notepad shows the Japanese on any system.
    ('readme.txt', b'\xef\xbb\xbf' + windows_text(readme)),
    ('license.txt', windows_text(license_text)),
    # The player never creates its profile folder; without it nothing is saved.
    ('profile/', None),
    ('profile/profile.ini', windows_text(read('scripts', 'package', 'profile.ini'))),
    ('profile/kiv.m3u', b''),
]

# Zip times are local times without a zone, two-second steps, from 1980 on.
stamp = max(int(os.environ['SOURCE_DATE_EPOCH']), 315532800)
date_time = time.gmtime(stamp)[:6]
os.makedirs(dist, exist_ok=True)
path = os.path.join(dist, 'kiv-%s-win32.zip' % version)
partial = path + '.partial'
with zipfile.ZipFile(partial, 'w') as archive:
    for name, data in entries:
        info = zipfile.ZipInfo(name, date_time)
        # Made on "MS-DOS" with plain attributes, whatever system packs it.
        info.create_system = 0
        if data is None:
            info.external_attr = 0x10  # directory
            archive.writestr(info, b'')
        else:
            info.external_attr = 0x20  # archive bit, as Explorer's own zips have
            info.compress_type = zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED
            archive.writestr(info, data, compresslevel=9)
os.replace(partial, path)
for name in ('kiv.exe', 'bass.dll', 'kiv.dll'):
    print('%-9s %7d bytes' % (name, os.path.getsize(os.path.join(bin_dir, name))))
print('%s %d bytes' % (path, os.path.getsize(path)))
PYTHON
