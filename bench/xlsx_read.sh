#!/usr/bin/env bash
# Workbook reading: our reader against the Node.js libraries the fixtures
# were made with (SheetJS and ExcelJS), over the same 100,000-row,
# 20-column participants workbook from gen_workbook: wall time and peak
# memory of each, and the ratios. The Node.js packages are installed into
# bench/node_modules on the first run (npm); without Node.js only our
# reader runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:?set BUILD to the benchmark build folder}
rows=${ROWS:-100000}
out="$here/out"
mkdir -p "$out"
book="$out/participants_$rows.xlsx"
[ -s "$book" ] || "$build/bench/gen_workbook" "$book" "$rows"
echo "workbook: $book ($(du -k "$book" | cut -f1) KB, $rows rows x 20 columns, shared strings)"
echo "machine: $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (a shared machine: the processor times are the steadier figures)"

ours=$("$build/bench/xlsx_read" "$book" 3)
echo "$ours" | head -1
# The same rows with strings in the cells: no shared strings to keep, so the
# memory is that of one row, whatever the size of the sheet.
inline="$out/participants_${rows}_inline.xlsx"
[ -s "$inline" ] || "$build/bench/gen_workbook" "$inline" "$rows" --inline-strings
echo "strings in cells: $("$build/bench/xlsx_read" "$inline" 1 | head -1)"
our_seconds=$(echo "$ours" | sed -n 's/.*our_seconds=\([0-9.]*\).*/\1/p')
our_cpu=$(echo "$ours" | sed -n 's/.*our_cpu=\([0-9.]*\).*/\1/p')

if ! command -v node >/dev/null; then
  echo "node not found: the Node.js comparison is skipped"
  exit 0
fi
[ -d "$here/node_modules/xlsx" ] && [ -d "$here/node_modules/exceljs" ] ||
  (cd "$here" && npm install --no-audit --no-fund --no-package-lock >/dev/null)
for library in sheetjs exceljs; do
  theirs=$(node --max-old-space-size=8192 "$here/xlsx_read_node.mjs" "$library" "$book" 3)
  echo "$theirs" | head -1
  their_seconds=$(echo "$theirs" | sed -n "s/.*${library}_seconds=\([0-9.]*\).*/\1/p")
  their_cpu=$(echo "$theirs" | sed -n "s/.*${library}_cpu=\([0-9.]*\).*/\1/p")
  awk -v a="$their_seconds" -v b="$our_seconds" -v c="$their_cpu" -v d="$our_cpu" -v l="$library" \
    'BEGIN { printf "ratio %s / ours: %.1f (wall), %.1f (processor)\n", l, a / b, c / d }'
done
