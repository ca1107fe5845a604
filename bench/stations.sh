#!/usr/bin/env bash
# Host and extension station figures (see stations_bench.cpp), each with the
# extension paired and not: a merge of 10,000 pick-up records into a host
# holding half, a participant pull of 100,000 runners, pick-ups and lookups
# passed to the host one by one, and the download of a 100 MB event file
# against cp and against the same client fed by a sender holding the bytes
# ready. A count of 0 leaves its part out: stations.sh 0 0 100 0 measures the
# download only.
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/stations_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load: $(uptime)"
"$bench" "$@"
