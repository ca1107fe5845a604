#!/usr/bin/env bash
# Ten pick-up desks against one host (see desks_bench.cpp), with a printer
# that ends at once and one that takes 2 s. Arguments: SECONDS DESKS RUNNERS
# (default 600 10 20000).
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/desks_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$@"
