#!/usr/bin/env bash
# GET /api?addNum=1 on loopback, with the polling task running, beside a
# minimal Node.js http server answering the same JSON (bench/api_node.mjs)
# in the same run: requests per second, latency percentiles and the
# server's CPU time per request of each at 4 and at 200 keep-alive
# connections. Goal: at 4 connections at least 2x Node with a p99 no worse;
# at 200 no worse than before. The runs alternate, ROUNDS of each (default
# 3); CONNECTIONS lists the connection counts (default "4 200"); THREADS
# sets wrk's threads (default 4, one per connection at 4). BEFORE names the
# benchmark build folder of another tree (an earlier commit) whose station
# then runs in the same rounds, as "before". PEERS lists the servers run
# beside the station (default "node"): "node" is bench/api_node.mjs,
# "threads", "locked" and "loop" are bench/minimal_server (a blocking
# thread per connection; the same forming each answer under one lock of the
# process, as the station does under its request lock; one epoll thread over
# every connection), which show what the machine gives any server of each
# shape.
# BUSY=N runs the whole benchmark beside N busy loops, loop i pinned to
# processor i (taskset -c) and each in a session of its own, as another
# user's jobs would be: a repeatable load of at least N, under which a
# thread that sleeps between requests may wait out another program's time
# slice before it runs again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=("${BUILD:?set BUILD to the benchmark build folder}")
names=(station)
if [ -n "${BEFORE:-}" ]; then
  builds+=("$BEFORE")
  names+=(before)
fi
run=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$run"' EXIT
cores=$(nproc)
for i in $(seq 0 $((${BUSY:-0} - 1))); do
  # Bounded in time too, should this script be killed before its trap runs.
  setsid timeout 3h taskset -c $((i % cores)) bash -c 'while :; do :; done' &
  pids+=($!)
done
base=$((20000 + RANDOM % 10000))
declare -A port pid
for i in "${!builds[@]}"; do
  name=${names[$i]}
  mkdir "$run/$name"
  cp -r "${builds[$i]}/station/dist" "${builds[$i]}/station/tessaform" "$run/$name/"
  web=$((base + 10 * i))
  port[$name]=$((web + 1))
  (cd "$run/$name" && TESSAFORM_STATION_TLS_PORT=$((web + 3)) ENVIRONMENT=development \
    exec ./tessaform "$web" "$((web + 1))" >/dev/null 2>&1) &
  pids+=($!)
  pid[$name]=$!
done
minimal="$BUILD/bench/minimal_server"
for peer in ${PEERS:-node}; do
  port[$peer]=$((base + 9 + 10 * ${#names[@]}))
  case $peer in
    node) node "$here/api_node.mjs" "${port[$peer]}" & ;;
    threads | locked | loop) "$minimal" "$peer" "${port[$peer]}" & ;;
    *) echo "unknown peer $peer" >&2; exit 2 ;;
  esac
  pids+=($!)
  pid[$peer]=$!
  names+=("$peer")
done
for name in "${names[@]}"; do
  for _ in $(seq 100); do curl -s "http://127.0.0.1:${port[$name]}/api" >/dev/null && break; sleep 0.05; done
done
echo "machine: $cores cores; busy loops: ${BUSY:-0}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
threads=${THREADS:-4}
# CPU time (user and system) of a process so far, in clock ticks.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks=$(getconf CLK_TCK)
for connections in ${CONNECTIONS:-4 200}; do
  for name in "${names[@]}"; do  # warm-up
    wrk -t"$threads" -c"$connections" -d2s "http://127.0.0.1:${port[$name]}/api?addNum=1" >/dev/null
  done
  for round in $(seq "${ROUNDS:-3}"); do
    for name in "${names[@]}"; do
      before=$(cpu "${pid[$name]}")
      line=$(wrk -t"$threads" -c"$connections" -d10s -s "$here/api_latency.lua" \
        "http://127.0.0.1:${port[$name]}/api?addNum=1" | tail -n 1)
      after=$(cpu "${pid[$name]}")
      rate=$(echo "$line" | awk '{print $2}')
      printf '%-4s conns %-8s %s  cpu %.1f us/request  load %s\n' "$connections" "$name" \
        "$line" "$(echo "($after - $before) / $ticks * 1000000 / ($rate * 10)" | bc -l)" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
