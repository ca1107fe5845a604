#!/usr/bin/env bash
# Pick-up desk figures (see pickup_bench.cpp): fetching 50,000 runners from
# a loopback platform into an empty event file, 10,000 local prints in a row,
# and prints with both platform calls.
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/pickup_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$bench" "$@"
