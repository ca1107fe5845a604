#!/usr/bin/env bash
# GET /api?addNum=1 on loopback, with the polling task running, beside a
# minimal Node.js http server answering the same JSON (bench/api_node.mjs)
# in the same run: requests per second, latency percentiles and the
# server's CPU time per request of each at 4 and at 200 keep-alive
# connections. Goal: at 4 connections at least 2x Node with a p99 no worse;
# at 200 no worse than before. The runs alternate, three of each; THREADS
# sets wrk's threads (default 4, one per connection at 4).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=${BUILD:?set BUILD to the benchmark build folder}/station
run=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$run"' EXIT
cp -r "$station/dist" "$station/tessaform" "$run/"
cd "$run"
web=$((20000 + RANDOM % 10000)); api=$((web + 1)); node_port=$((web + 2))
export TESSAFORM_STATION_TLS_PORT=$((web + 3))
ENVIRONMENT=development ./tessaform "$web" "$api" >/dev/null 2>&1 &
pids+=($!)
node "$here/api_node.mjs" "$node_port" &
pids+=($!)
station_pid=${pids[0]}; node_pid=${pids[1]}
for port in "$api" "$node_port"; do
  for _ in $(seq 100); do curl -s "http://127.0.0.1:$port/api" >/dev/null && break; sleep 0.05; done
done
echo "machine: $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"
threads=${THREADS:-4}
# CPU time (user and system) of a process so far, in clock ticks.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks=$(getconf CLK_TCK)
for connections in 4 200; do
  for name in station node; do
    port=$api; [ "$name" = node ] && port=$node_port
    wrk -t"$threads" -c"$connections" -d2s "http://127.0.0.1:$port/api?addNum=1" >/dev/null  # warm-up
  done
  for round in 1 2 3; do
    for name in station node; do
      port=$api; pid=$station_pid
      [ "$name" = node ] && port=$node_port && pid=$node_pid
      before=$(cpu "$pid")
      line=$(wrk -t"$threads" -c"$connections" -d10s -s "$here/api_latency.lua" \
        "http://127.0.0.1:$port/api?addNum=1" | tail -n 1)
      after=$(cpu "$pid")
      rate=$(echo "$line" | awk '{print $2}')
      printf '%-4s conns %-8s %s  cpu %.1f us/request\n' "$connections" "$name" "$line" \
        "$(echo "($after - $before) / $ticks * 1000000 / ($rate * 10)" | bc -l)"
    done
  done
done
