#!/usr/bin/env bash
# Builds the browser front-end (web/) into a station folder's dist/, beside
# the files the C++ build lays there (assets/buildInfo.txt,
# assets/printticket.sh, img/). Installs Debian's Node.js and npm when node
# is missing; the packages come exactly as web/package-lock.json says.
#
#   scripts/build-web.sh [DIST]      default: build/station/dist
set -euo pipefail
cd "$(dirname "$0")/.."
dist="$(realpath -m "${1:-build/station/dist}")"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends nodejs npm
fi

cd web
# Reinstall only when the lock file changed since the last install.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-installed 2>/dev/null; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-installed
fi
mkdir -p "$dist"
rm -rf "$dist/app" "$dist/index.html"
npx vue-tsc --noEmit
TESSAFORM_DIST="$dist" npx vite build --logLevel warn
echo "front-end built into $dist ($(du -sh "$dist/app" | cut -f1) in app/)"
