#!/usr/bin/env bash
# Front-end figures in headless chromium against a real station with 100,000
# participants (web/bench/frontend.bench.ts): built size, page open to a
# usable pick-up desk, Enter to banner, search and scroll.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-$PWD/build-bench}"
scripts/build-web.sh "$build/station/dist"
cd web
TESSAFORM_STATION_DIR="$build/station" npx playwright test --config playwright.bench.config.ts
