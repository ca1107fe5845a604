#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test (the Windows
# build's under Wine too), then each fuzz target for a short while
# (TESSAFORM_FUZZ_SECONDS each, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test
scripts/check-layers.sh
scripts/check-layers.sh --self-test
# A new build folder uses Ninja, which lets the test programs compile while
# the station program is still being built; a folder made before keeps its
# generator.
generator=()
[ -f build-test/CMakeCache.txt ] || generator=(-G Ninja)
cmake "${generator[@]}" -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAFORM_TESTS=ON -DTESSAFORM_WERROR=ON
cmake --build build-test -j"$(nproc)"
scripts/build-web.sh build-test/station/dist
(cd build-test && ctest --output-on-failure -j"$(nproc)" --timeout 300)
scripts/test-web.sh build-test/station
scripts/test-windows.sh build-windows-test
scripts/fuzz.sh "${TESSAFORM_FUZZ_SECONDS:-20}"
