#!/usr/bin/env bash
# Soak: 30 minutes (SOAK_SECONDS) of four UDP timing devices at 1,000
# reads/s each, a pick-up every second and the front-end's reads, against a
# fresh workstation. Goals: every read stored; resident memory flat within
# 10 MB from start to end.
set -euo pipefail
build=${BUILD:?set BUILD to the benchmark build folder}
seconds=${SOAK_SECONDS:-1800}
station=$build/station
bench=$build/bench/device_bench
run=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -rf "$run"' EXIT
cp -r "$station/dist" "$station/tessaform" "$run/"
cd "$run"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
web=$((20000 + RANDOM % 10000)); api=$((web + 1)); export TESSAFORM_STATION_TLS_PORT=$((web + 2))
# The printer program stands in for a printer that prints at once.
printf '#!/bin/sh\nexit 0\n' > printer.sh && chmod +x printer.sh
ENVIRONMENT=development TESSAFORM_PRINTER_PROGRAM="$run/printer.sh" ./tessaform "$web" "$api" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do curl -s "http://127.0.0.1:$api/api" >/dev/null && break; sleep 0.05; done
# The event as a host station with the waiver check off: a pick-up needs the
# platform's event identity from the settings, and nothing else.
event='{"IP":"127.0.0.1","Signed":false,"Sendbib":false,"TeamSend":false,"TimingID":"soak","TimingSlug":"soak"}'
curl -s -G "http://127.0.0.1:$api/api/eventFile/create" --data-urlencode Name=soak \
  --data-urlencode Category=Event --data-urlencode "Value=$event" >/dev/null
"$bench" soak "$api" "$pid" "$run/soak.zdb" "$seconds"
