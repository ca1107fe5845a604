#!/usr/bin/env bash
# Front-end figures in headless chromium against a real station with 100,000
# participants (web/bench/frontend.bench.ts): built size and what a cold desk
# loads; a cold open (new browser profile) and a reload to a usable pick-up
# desk, on a quiet PC and with every core kept busy; Enter to banner, search
# and scroll. BENCH_PARTICIPANTS and BENCH_RUNS change the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-$PWD/build-bench}"
scripts/build-web.sh "$build/station/dist"
cd web
TESSAFORM_STATION_DIR="$build/station" npx playwright test --config playwright.bench.config.ts
