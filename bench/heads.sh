#!/usr/bin/env bash
# Hostile peers of the race-site network against real stations (see
# heads_bench.cpp): probes under 1,000 slow or idle connections from one
# host, the memory and time of heads and bodies without end, an extension's
# pulls from a host that answers without end, and the request log's size.
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/heads_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$@"
