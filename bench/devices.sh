#!/usr/bin/env bash
# Devices: simulated timing devices over UDP (1 and 4 devices at 5,000
# reads/s each for 10 s: every read must be stored), the polling tick's hold
# of the request lock and GET /api latency meanwhile, a reader on a
# pseudo-terminal at 115200 baud (every frame stored), and the CPU use of an
# idle workstation with four open devices.
# Goals: zero loss; tick hold p99 under 5 ms; GET /api p99 under 10 ms.
set -euo pipefail
build=${BUILD:?set BUILD to the benchmark build folder}
station=$build/station
bench=$build/bench/device_bench
run=$(mktemp -d)
pid=""
stop_station() { if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; fi; }
trap 'stop_station; rm -rf "$run"' EXIT
cp -r "$station/dist" "$station/tessaform" "$run/"
cd "$run"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"

# Starts a fresh workstation with a new event file; sets $api.
start_station() {
  stop_station
  rm -f ./*.zdb ticks.txt
  web=$((20000 + RANDOM % 10000)); api=$((web + 1)); export TESSAFORM_STATION_TLS_PORT=$((web + 2))
  ENVIRONMENT=development TESSAFORM_TICK_STATS_FILE="$run/ticks.txt" ./tessaform "$web" "$api" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do curl -s "http://127.0.0.1:$api/api" >/dev/null && break; sleep 0.05; done
  curl -s "http://127.0.0.1:$api/api/eventFile/create?Name=bench" >/dev/null
}

for devices in 1 4; do
  start_station
  "$bench" udp "$api" "$run/bench.zdb" "$devices" 5000 10 || echo "LOSS"
  sleep 1.2
  echo "polling tick hold of MU (microseconds):"; sed 's/^/  /' ticks.txt
done

start_station
"$bench" reader "$api" "$run/bench.zdb" 10 || echo "LOSS"
sleep 1.2
echo "polling tick hold of MU (microseconds):"; sed 's/^/  /' ticks.txt

start_station
"$bench" idle "$api" "$pid" 10
