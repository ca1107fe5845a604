#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time:
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 20)
# Seeds come from fuzz/seeds/ and the workbook fixtures; what a run finds is
# kept in build-fuzz/corpus/ for the next run. A crash, a sanitizer report,
# a leak or a run over the memory limit fails the script, and the input that
# caused it is left in build-fuzz/ (crash-*, leak-*, oom-*, timeout-*).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
clang=$(command -v clang++-19 || true)
[ -n "$clang" ] || { echo "clang++-19 is missing: scripts/install-deps.sh --test"; exit 2; }

build=build-fuzz
# A new build folder uses Ninja (as scripts/test.sh does); one made before
# keeps its generator.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAFORM_TESTS=OFF \
  -DTESSAFORM_FUZZ=ON -DSANITIZE=address,undefined \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
targets=(fuzz_workbook fuzz_number_format fuzz_timing_intake fuzz_reader_frames fuzz_record_json)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in "${targets[@]}"; do
  seeds=fuzz/seeds/${target#fuzz_}
  [ "$target" = fuzz_workbook ] && seeds=tests/xlsx/fixtures
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  (cd "$build" && "./fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=1048576 -print_final_stats=1 "../$corpus" "../$seeds" 2>&1 | tail -n 25) || status=1
done
exit $status
