#!/usr/bin/env bash
# Connection figures (see connection_bench.cpp): fresh-request latency on the
# API and web ports with 0, 64 and 200 slowloris or idle connections held
# open by a LAN host (goal: p99 under 100 ms), and peak memory under a gzip
# bomb and a 1.1 GB chunked body (goal: under 100 MB above idle).
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/connection_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$bench" "$@"
