#!/usr/bin/env bash
# Participants through the running station program, on a fresh event file:
#   (a) import of a 100,000-row, 20-column workbook in mode reset through
#       /api/participant/readFromFile: goal under 2 s and under 300 MB peak
#       memory (VmHWM) of the process;
#   (b) GET /api/participant/getAll with those 100,000 participants, three
#       ways, each the median of 5: the first answer after an import, the
#       answer right after one participant changed, and the answer again
#       with nothing changed. Goal: each under 300 ms, and under 0.3 of the
#       time the sqlite3 program takes to write the same table as JSON
#       (sqlite3 -json FILE "select * from participant_models", measured in
#       the same run; on a busy machine the CPU times compare better than
#       the wall times); the process's peak memory after them under 150 MB;
#   (c) GET /api/exportFile/participants (the workbook downloaded): goal
#       under 1.5 s; the memory the process holds after the exports (VmRSS).
# Each single figure is the wall time the client saw and the CPU time the
# station spent (user + system), so a busy machine can be told from a slow
# program. ROWS overrides the row count; GEN_WORKBOOK the workbook generator.
set -euo pipefail
TIMEFORMAT='%R %U %S'
build=${BUILD:?set BUILD to the benchmark build folder}
rows=${ROWS:-100000}
gen=${GEN_WORKBOOK:-$build/bench/gen_workbook}
[ -x "$gen" ] || { echo "skipped: no workbook generator at $gen"; exit 0; }

run=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$run"' EXIT
cp -r "$build/station/dist" "$build/station/tessaform" "$run/"
cd "$run"
"$gen" participants.xlsx "$rows" >/dev/null

web=$((20000 + RANDOM % 10000)); api=$((web + 1)); export TESSAFORM_STATION_TLS_PORT=$((web + 2))
ENVIRONMENT=development ./tessaform "$web" "$api" >stdout.txt 2>stderr.txt &
pid=$!
base="http://127.0.0.1:$api"
for _ in $(seq 100); do curl -s "$base/api" >/dev/null && break; sleep 0.05; done
curl -s "$base/api/eventFile/create?Name=bench&Category=Event&Value=%7B%22IP%22%3A%22127.0.0.1%22%7D" >/dev/null

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
peak() { awk '/VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$pid/status"; }
# Resident memory, and the part of it that is mapped files (the program
# and its libraries; the event file is read through SQLite's page cache).
resident() {
  awk '/VmRSS/ {r = $2} /RssFile/ {f = $2} END {printf "%.0f MB (%.0f MB of it mapped files)", r / 1024, f / 1024}' \
    "/proc/$pid/status"
}
# Runs one request; prints the wall time (s), the station's CPU time (ms)
# and the answer's size.
measure() {
  local before after wall
  before=$(cpu)
  wall=$(curl -s -o answer.out -w '%{time_total}' "$@")
  after=$(cpu)
  printf '%s s wall, %d ms CPU, %s bytes' "$wall" $(((after - before) * 1000 / ticks)) \
    "$(stat -c %s answer.out)"
}
# The wall time (s) of one request, its answer dropped, and the station's
# CPU time (s) for it.
timed() {
  local before wall
  before=$(cpu)
  wall=$(curl -s -o /dev/null -w '%{time_total}' "$@")
  echo "$wall $(awk -v t="$(($(cpu) - before))" -v hz="$ticks" 'BEGIN {print t / hz}')"
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms() { awk -v s="$1" 'BEGIN {printf "%.0f ms", s * 1000}'; }
import="$base/api/participant/readFromFile?fileUrl=participants.xlsx&mode=reset"
getAll="$base/api/participant/getAll"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $rows rows"
echo "(a) import, mode reset:  $(measure "$import")"
head -c 120 answer.out; echo
echo "    peak memory: $(peak) (goal: 2 s, 300 MB)"
echo "    getAll answer:       $(measure "$getAll")"

first=(); changed=(); unchanged=()
# An import in mode reset adds every row, so the table is emptied first.
for i in 1 2 3 4 5; do
  curl -s -o /dev/null "$base/api/participant/deleteAll"
  curl -s -o /dev/null "$import"
  first+=("$(timed "$getAll")")
  curl -s -o /dev/null -X PUT --data "{\"ID\":1,\"Name\":\"changed $i\"}" "$base/api/participant/crud"
  changed+=("$(timed "$getAll")")
  unchanged+=("$(timed "$getAll")")
done
sqlite=()
if command -v sqlite3 >/dev/null; then
  for i in 1 2 3 4 5; do
    sqlite+=("$( { time sqlite3 -json bench.zdb "select * from participant_models" \
      >/dev/null; } 2>&1)")
  done
fi
base_s=$(printf '%s\n' "${sqlite[@]:-}" | cut -d' ' -f1 | median)
base_cpu=$(printf '%s\n' "${sqlite[@]:-}" | awk 'NF {print $2 + $3}' | median)
ratio() { [ -n "$base_s" ] && awk -v a="$1" -v b="$base_s" 'BEGIN {printf ", %.2f of sqlite3 -json", a / b}'; }
for kind in first changed unchanged; do
  declare -n times=$kind
  m=$(printf '%s\n' "${times[@]}" | cut -d' ' -f1 | median)
  c=$(printf '%s\n' "${times[@]}" | cut -d' ' -f2 | median)
  printf '(b) getAll, %-10s median of 5: %s wall%s, %s CPU (goal: 300 ms, 0.3)\n' "$kind:" \
    "$(ms "$m")" "$(ratio "$m")" "$(ms "$c")"
  [ -n "$base_cpu" ] && awk -v a="$c" -v b="$base_cpu" \
    'BEGIN {printf "                          CPU: %.2f of sqlite3 -json CPU\n", a / b}' 
done
if [ -n "$base_s" ]; then
  echo "    sqlite3 -json, same table: median of 5: $(ms "$base_s") wall, $(ms "$base_cpu") CPU"
else
  echo "    sqlite3 -json: skipped, no sqlite3 program"
fi
echo "    peak memory after them: $(peak) (goal: 150 MB); resident now: $(resident)"
for i in 1 2 3; do
  echo "(c) export #$i:           $(measure "$base/api/exportFile/participants") (goal: 1.5 s)"
done
echo "    memory held after the exports: $(resident), peak $(peak)"
# A figure taken while the machine got busier tells by this.
echo "machine at the end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
