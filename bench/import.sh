#!/usr/bin/env bash
# The participant import against SheetJS reading the same workbook, in one
# run: the 100,000-row, 20-column participants workbook of gen_workbook,
# written again by SheetJS (about 30 MB, 80 MB of XML), imported in mode
# reset into a fresh event file by import_bench (our reader, the
# classification and the batched inserts in one transaction, in one
# process), and read whole by SheetJS (readFile and sheet_to_json). Goal:
# the import under 1 s on a quiet machine, at most 0.05 of SheetJS, with
# the peak memory it had (28 MB, with the station's memory settings).
# Beside it, the write path alone (the same records made already, inserted,
# committed) against SheetJS: what no reader can go below.
# Needs Node.js; the packages are installed into bench/node_modules on the
# first run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:?set BUILD to the benchmark build folder}
rows=${ROWS:-100000}
runs=${RUNS:-3}
out="$here/out"
mkdir -p "$out"
if ! command -v node >/dev/null; then
  echo "skipped: node not found"
  exit 0
fi
[ -d "$here/node_modules/xlsx" ] && [ -d "$here/node_modules/exceljs" ] ||
  (cd "$here" && npm install --no-audit --no-fund --no-package-lock >/dev/null)
source="$out/participants_$rows.xlsx"
[ -s "$source" ] || "$build/bench/gen_workbook" "$source" "$rows"
book="$out/participants_${rows}_sheetjs.xlsx"
[ -s "$book" ] || node --max-old-space-size=8192 "$here/sheetjs_workbook.mjs" "$source" "$book"
echo "workbook: $book ($(du -k "$book" | cut -f1) KB, $rows rows x 20 columns, made by SheetJS)"
echo "machine: $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1), load average $(cut -d' ' -f1-3 /proc/loadavg)"

ours=$("$build/bench/import_bench" "$book" "$runs" | grep -v '^start read\|^导入文件耗时')
echo "$ours" | grep "^our import"
theirs=$(node --max-old-space-size=8192 "$here/xlsx_read_node.mjs" sheetjs "$book" "$runs")
echo "$theirs" | head -1
our_seconds=$(echo "$ours" | sed -n 's/.*import_seconds=\([0-9.]*\).*/\1/p')
our_cpu=$(echo "$ours" | sed -n 's/.*import_cpu=\([0-9.]*\).*/\1/p')
our_write=$(echo "$ours" | sed -n 's/.*write_seconds=\([0-9.]*\).*/\1/p')
their_seconds=$(echo "$theirs" | sed -n 's/.*sheetjs_seconds=\([0-9.]*\).*/\1/p')
their_cpu=$(echo "$theirs" | sed -n 's/.*sheetjs_cpu=\([0-9.]*\).*/\1/p')
awk -v a="$our_seconds" -v b="$their_seconds" -v c="$our_cpu" -v d="$their_cpu" -v w="$our_write" \
  'BEGIN { printf "import / SheetJS: %.3f (wall), %.3f (processor); goal at most 0.05, import under 1 s\n", a / b, c / d
           printf "write path alone / SheetJS: %.3f (wall)\n", w / b }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
