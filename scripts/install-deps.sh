#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tessaform
# need. Runs apt-get through sudo when not root. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libcpp-httplib-dev libssl-dev nlohmann-json3-dev
  libzip-dev libexpat1-dev libicu-dev
  libasio-dev libserialport-dev libhowardhinnant-date-dev tzdata
  libgtest-dev libgmock-dev libbenchmark-dev
  cups-client
)
windows=(
  # The Windows cross-build (scripts/build-windows.sh): the mingw-w64
  # compiler with posix threads, Wine to run the tests, the tools that
  # fetch and build the dependencies from Debian's source packages
  # (scripts/build-windows-deps.sh), the zone names of Windows, zip, and
  # unzip for the check of the zip.
  g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev tcl xz-utils
  googletest unicode-cldr-core zip unzip
)
if [ "${1:-}" = "--windows" ]; then
  packages+=("${windows[@]}")
fi
if [ "${1:-}" = "--test" ]; then
  # Tools the tests drive (pseudo-terminal and network peers, the browser of
  # the front-end's tests, with a Chinese font for its screens in Chinese),
  # the benchmarks' workbook generator and gzip bodies, and clang with
  # libFuzzer for the fuzz targets (scripts/fuzz.sh).
  packages+=(socat curl libxlsxwriter-dev zlib1g-dev chromium fonts-wqy-microhei clang-19 libclang-rt-19-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
