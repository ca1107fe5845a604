#!/usr/bin/env bash
# Cross-builds the Windows station and packs it as a zip that a race
# director copies to the site PC and unpacks: a folder "tessaform" with
# tessaform.exe, tessaform.conf, dist\ (the front-end and
# assets\printticket.exe) and tzdata\ (the zone database).
#
#   scripts/build-windows.sh [BUILD_DIR]     default: build-windows
#
# Gives the zip's path last, as BUILD_DIR/tessaform-windows.zip. The
# dependencies come from scripts/build-windows-deps.sh (cached after the
# first run). Set TESSAFORM_TESTS=ON to build the test programs as well, and
# TESSAFORM_WERROR=ON to stop on any warning (the tests do).
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath -m "${1:-build-windows}")"
scripts/install-deps.sh --windows

prefix="$(scripts/build-windows-deps.sh)"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTESSAFORM_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DTESSAFORM_TESTS="${TESSAFORM_TESTS:-OFF}" -DTESSAFORM_WERROR="${TESSAFORM_WERROR:-OFF}" "${launcher[@]}"
cmake --build "$build" -j"$(nproc)"
scripts/build-web.sh "$build/station/dist"

# No folder of this build machine's library prefix is compiled into what
# ships: OpenSSL would read its configuration from such a folder, which on
# the station PC any user could create.
for program in "$build/station/tessaform.exe" "$build/station/dist/assets/printticket.exe"; do
  [ -f "$program" ] || continue
  if grep -aqF "$prefix" "$program"; then
    echo "build-windows: $program holds the build path $prefix" >&2
    exit 1
  fi
done

# The zip holds only what ships: not what a run of the station or of the
# tests left in the build's station folder.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/tessaform"
cp "$build/station/tessaform.exe" "$build/station/tessaform.conf" "$stage/tessaform/"
cp -r "$build/station/dist" "$build/station/tzdata" "$stage/tessaform/"
rm -f "$build/tessaform-windows.zip"
(cd "$stage" && zip -qr -9 "$build/tessaform-windows.zip" tessaform)
echo "Windows station: $build/tessaform-windows.zip ($(du -h "$build/tessaform-windows.zip" | cut -f1))"
