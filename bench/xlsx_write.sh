#!/usr/bin/env bash
# Workbook writing: 10,000 and 100,000 rows of 20 text cells with our
# writer. Its peak memory should be the same for both (constant-memory mode).
set -euo pipefail
build=${BUILD:?set BUILD to the benchmark build folder}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for rows in 10000 100000; do
  "$build/bench/xlsx_write" "$out/written.xlsx" "$rows"
done
