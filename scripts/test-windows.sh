#!/usr/bin/env bash
# The Windows build and its tests: builds the dependencies (cached), cross-
# builds the program and the tests, packs the station zip, and runs the tests
# under Wine (CMake's cross-compiling emulator) and the check of the zip
# (tests/windows/check_zip.sh).
#
#   scripts/test-windows.sh [BUILD_DIR]     default: build-windows-test
#
# The device tests (readers on pseudo-terminals) and a few station tests
# stay Linux-only; tests/CMakeLists.txt and tests/station/CMakeLists.txt say
# which.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath -m "${1:-build-windows-test}")"
scripts/install-deps.sh --windows

# A Wine prefix of its own, made fresh, and Wine without its debug chatter.
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
mkdir -p "$build"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64="$(command -v wine64 || command -v wine)"
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"

# One Wine server for the whole run, and Wine's own background programs
# (services, devices) started once here with their output elsewhere: started
# by a test program, they would hold the test's output pipe open and the
# test would seem to hang until its time-out. The build runs the test
# programs too, to list their cases.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine64" wineboot --init >/dev/null 2>&1

TESSAFORM_TESTS=ON TESSAFORM_WERROR=ON scripts/build-windows.sh "$build"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300 -E '^PrintTicket\.')
# The ticket printer program prints through Wine's spooler, which Wine may
# start anew then, holding the output pipe it inherits open long after the
# test ended: that test runs with its output in a file instead.
log="$build/printticket-tests.log"
status=0
"$wine64" "$build/tests/station/printticket_tests.exe" >"$log" 2>&1 </dev/null || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "printticket_tests failed with status $status" >&2
  exit 1
fi
