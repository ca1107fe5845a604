#!/usr/bin/env bash
# Cross-builds the Windows station and packs it as a zip that a race
# director copies to the site PC and unpacks: a folder "tessaform" with
# tessaform.exe, tessaform.conf (the Windows defaults), README.txt (the site
# readme, docs/windows-site-readme.txt), dist\ (the front-end and
# assets\printticket.exe), tzdata\ (the zone database) and licenses\ (the
# licence texts of everything linked in or shipped).
#
#   scripts/build-windows.sh [BUILD_DIR]     default: build-windows
#
# Gives the zip's path last, as BUILD_DIR/tessaform-windows.zip. The programs
# in it are stripped; their symbols are kept beside it, in
# BUILD_DIR/tessaform-windows-symbols.zip, for reading crash reports
# (x86_64-w64-mingw32-addr2line -f -e tessaform.exe.debug ADDRESS). The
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
# Release, with the line tables and function names that crash reports are
# read with (-g1); they leave the shipped programs when these are stripped.
# A new build folder uses Ninja (as scripts/test.sh does); one made before
# keeps its generator.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTESSAFORM_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O3 -DNDEBUG -g1" -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g1" \
  -DTESSAFORM_TESTS="${TESSAFORM_TESTS:-OFF}" -DTESSAFORM_WERROR="${TESSAFORM_WERROR:-OFF}" "${launcher[@]}"
cmake --build "$build" -j"$(nproc)"
scripts/build-web.sh "$build/station/dist"

# The zip holds only what ships: not what a run of the station or of the
# tests left in the build's station folder.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/tessaform"
symbols="$stage/symbols"
mkdir -p "$root/dist" "$symbols"
cp "$build/station/tessaform.conf" "$root/"
cp docs/windows-site-readme.txt "$root/README.txt"
cp -r "$build/station/dist/." "$root/dist/"
cp -r "$build/station/tzdata" "$root/"
# Each program stripped, its symbols beside the zip, linked by name.
for program in tessaform.exe dist/assets/printticket.exe; do
  name="$(basename "$program")"
  x86_64-w64-mingw32-objcopy --only-keep-debug "$build/station/$program" "$symbols/$name.debug"
  x86_64-w64-mingw32-objcopy --strip-all --add-gnu-debuglink="$symbols/$name.debug" \
    "$build/station/$program" "$root/$program"
done
scripts/collect-licences.sh "$root/licenses"

# No folder of this build machine is compiled into what ships: OpenSSL would
# read its configuration from such a folder, which on the station PC any
# user could create (tests/windows/check_zip.sh checks the zip the same way).
for program in "$root/tessaform.exe" "$root/dist/assets/printticket.exe"; do
  for folder in "$prefix" "$(dirname "$(dirname "$prefix")")" "$PWD" "$build"; do
    if grep -aqF "$folder" "$program"; then
      echo "build-windows: $program holds the build path $folder" >&2
      exit 1
    fi
  done
done

rm -f "$build/tessaform-windows.zip" "$build/tessaform-windows-symbols.zip"
(cd "$stage" && zip -qr -9 "$build/tessaform-windows.zip" tessaform)
(cd "$symbols" && zip -qr -9 "$build/tessaform-windows-symbols.zip" .)
echo "Windows station: $build/tessaform-windows.zip ($(du -h "$build/tessaform-windows.zip" | cut -f1))"
