#!/usr/bin/env bash
# GET /api?addNum=1 over 4 keep-alive connections on loopback, with the
# polling task running: requests per second and latency percentiles.
# Goal on a 2-core machine: at least 20,000 requests/s, 99th percentile under 2 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=${BUILD:?set BUILD to the benchmark build folder}/station
run=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$run"' EXIT
cp -r "$station/dist" "$station/tessaform" "$run/"
cd "$run"
web=$((20000 + RANDOM % 10000)); api=$((web + 1))
ENVIRONMENT=development ./tessaform "$web" "$api" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do curl -s "http://127.0.0.1:$api/api" >/dev/null && break; sleep 0.05; done
url="http://127.0.0.1:$api/api?addNum=1"
wrk -t2 -c4 -d2s "$url" >/dev/null   # warm-up
for _ in 1 2 3; do
  wrk -t2 -c4 -d10s -s "$here/api_latency.lua" "$url" | tail -n 1
done
