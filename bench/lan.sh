#!/usr/bin/env bash
# A long merge and hostile peers against real stations (see lan_bench.cpp):
# time, memory above the station's level before, and the longest wait of a
# probe request, which is the longest hold of the request lock.
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/lan_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$@"
