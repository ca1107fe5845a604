#!/usr/bin/env bash
# Builds everything with a sanitizer and runs the whole test suite under it.
#   scripts/sanitize.sh address   (AddressSanitizer and UndefinedBehaviorSanitizer)
#   scripts/sanitize.sh thread    (ThreadSanitizer)
# The station program started by the end-to-end tests is built the same way;
# its reports go to build-<kind>/sanitizer/.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?address or thread}
case "$kind" in
  address) flags=address,undefined ;;
  thread) flags=thread ;;
  *) echo "address or thread" >&2; exit 2 ;;
esac
scripts/install-deps.sh --test
build=build-$kind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTESSAFORM_TESTS=ON -DSANITIZE="$flags" -DTESSAFORM_WERROR=ON
cmake --build "$build" -j"$(nproc)"
reports=$PWD/$build/sanitizer
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="log_path=$reports/tsan:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:"; ls "$reports"; head -n 60 "$reports"/*
  status=1
fi
exit $status
