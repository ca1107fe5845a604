#!/usr/bin/env bash
# Statistics figures (see stats_bench.cpp): both statistics routes on an
# event file of 100,000 participants, 100,000 chip checks of 80,000 distinct
# chips and 100,000 pick-ups, through the running station, beside the
# chip-by-chip lookups they replace.
set -euo pipefail
bench=${BUILD:?set BUILD to the benchmark build folder}/bench/stats_bench
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$bench" "$@"
