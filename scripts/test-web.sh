#!/usr/bin/env bash
# The front-end's tests: Vitest for the logic that lives in the page, then
# Playwright in Debian's chromium against real stations started from the
# given station folder (the program with the built front-end in dist/).
#
#   scripts/test-web.sh [STATION_DIR]     default: build-test/station
set -euo pipefail
cd "$(dirname "$0")/.."
station="$(realpath "${1:-build-test/station}")"
cd web
npx vitest run
TESSAFORM_STATION_DIR="$station" npx playwright test
