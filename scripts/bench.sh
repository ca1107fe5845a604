#!/usr/bin/env bash
# Builds the workstation and the benchmarks, then runs every benchmark and
# prints its figures. Installs what the benchmarks drive (wrk, Node.js for
# the comparison readers) when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
command -v wrk >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y wrk
# sqlite3 writes the participant table as JSON: the base of bench/participants.sh.
command -v sqlite3 >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y sqlite3
# Node.js runs the comparison readers of bench/xlsx_read.sh, which skips them without it.
command -v node >/dev/null ||
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y nodejs npm || true

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSAFORM_TESTS=OFF -DTESSAFORM_BENCH=ON
cmake --build build-bench -j"$(nproc)"
export BUILD=$PWD/build-bench
for b in bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $b"
  bash "$b"
done
