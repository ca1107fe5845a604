#!/usr/bin/env bash
# Backups at a big race: how long a copy of a 100,000-participant event file
# takes, and what it costs API calls that hold the request lock while it is
# written (see bench/backup_bench.cpp). RUNNERS, SECONDS and BACKUP_MS
# override the defaults.
set -euo pipefail
build=${BUILD:?set BUILD to the benchmark build folder}
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/backup_bench" "${RUNNERS:-100000}" "${SECONDS_RUN:-30}" "${BACKUP_MS:-2000}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
