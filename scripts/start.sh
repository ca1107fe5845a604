#!/usr/bin/env bash
# Installs what is missing, builds the workstation and its browser front-end
# and starts it in its station folder (build/station: the program, dist/ and
# tessaform.conf).
#
# Ports: the web front-end and the API. As root the defaults are 80 and 8809;
# otherwise 8080 and 8809, since only root may listen on port 80. Set
# WEB_PORT and API_PORT to choose others.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSAFORM_TESTS=OFF
cmake --build build -j"$(nproc)" --target tessaform
scripts/build-web.sh build/station/dist

args=()
if [ -n "${WEB_PORT:-}${API_PORT:-}" ]; then
  args=("${WEB_PORT:-8080}" "${API_PORT:-8809}")
elif [ "$(id -u)" -ne 0 ]; then
  args=(8080 8809)
fi
cd build/station
exec ./tessaform "${args[@]}"
