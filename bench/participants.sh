#!/usr/bin/env bash
# Participants through the running station program, on a fresh event file:
#   (a) import of a 100,000-row, 20-column workbook in mode reset through
#       /api/participant/readFromFile: goal under 2 s and under 300 MB peak
#       memory (VmHWM) of the process;
#   (b) GET /api/participant/getAll with those 100,000 participants: goal
#       under 300 ms for the whole answer;
#   (c) GET /api/exportFile/participants (the workbook downloaded): goal
#       under 1.5 s.
# Each figure is the wall time the client saw and the CPU time the station
# spent (user + system), so a busy machine can be told from a slow program.
# ROWS overrides the row count; GEN_WORKBOOK the workbook generator.
set -euo pipefail
build=${BUILD:?set BUILD to the benchmark build folder}
rows=${ROWS:-100000}
gen=${GEN_WORKBOOK:-$build/bench/gen_workbook}
[ -x "$gen" ] || { echo "skipped: no workbook generator at $gen"; exit 0; }

run=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$run"' EXIT
cp -r "$build/station/dist" "$build/station/tessaform" "$run/"
cd "$run"
"$gen" participants.xlsx "$rows" >/dev/null

web=$((20000 + RANDOM % 10000)); api=$((web + 1))
ENVIRONMENT=development ./tessaform "$web" "$api" >stdout.txt 2>stderr.txt &
pid=$!
base="http://127.0.0.1:$api"
for _ in $(seq 100); do curl -s "$base/api" >/dev/null && break; sleep 0.05; done
curl -s "$base/api/eventFile/create?Name=bench&Category=Event&Value=%7B%22IP%22%3A%22127.0.0.1%22%7D" >/dev/null

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Runs one request; prints the wall time (s), the station's CPU time (ms)
# and the answer's size.
measure() {
  local before after wall
  before=$(cpu)
  wall=$(curl -s -o answer.out -w '%{time_total}' "$base$1")
  after=$(cpu)
  printf '%s s wall, %d ms CPU, %s bytes' "$wall" $(((after - before) * 1000 / ticks)) \
    "$(stat -c %s answer.out)"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $rows rows"
echo "(a) import, mode reset:  $(measure "/api/participant/readFromFile?fileUrl=participants.xlsx&mode=reset")"
head -c 120 answer.out; echo
echo "    peak memory: $(awk '/VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$pid/status") (goal: 2 s, 300 MB)"
for i in 1 2 3; do
  echo "(b) getAll #$i:           $(measure /api/participant/getAll) (goal: 0.3 s)"
done
for i in 1 2 3; do
  echo "(c) export #$i:           $(measure /api/exportFile/participants) (goal: 1.5 s)"
done
