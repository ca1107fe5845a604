#!/usr/bin/env bash
# Builds the browser front-end (web/) into a station folder's dist/, beside
# the files the C++ build lays there (assets/buildInfo.txt,
# assets/printticket.sh, img/). Installs Debian's Node.js and npm when node
# is missing; the packages come exactly as web/package-lock.json says.
#
# Beside every built file over 1 KB it writes a gzip (.gz) and a brotli
# (.br) copy with Node's own zlib, which the station sends to browsers that
# take them. The built names under app/ carry a hash of their content;
# index.html keeps its name.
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
rm -rf "$dist/app" "$dist/index.html" "$dist/index.html.gz" "$dist/index.html.br"
npx vue-tsc --noEmit
TESSAFORM_DIST="$dist" npx vite build --logLevel warn
DIST="$dist" node --input-type=module -e '
import fs from "node:fs"
import path from "node:path"
import zlib from "node:zlib"
const dist = process.env.DIST
const built = [path.join(dist, "index.html")]
for (const f of fs.readdirSync(path.join(dist, "app"), { recursive: true }))
  built.push(path.join(dist, "app", f))
let count = 0
for (const file of built) {
  if (/\.(gz|br)$/.test(file) || !fs.statSync(file).isFile()) continue
  const bytes = fs.readFileSync(file)
  if (bytes.length <= 1024) continue
  fs.writeFileSync(file + ".gz", zlib.gzipSync(bytes, { level: 9 }))
  fs.writeFileSync(file + ".br", zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      [zlib.constants.BROTLI_PARAM_MODE]: zlib.constants.BROTLI_MODE_TEXT,
    },
  }))
  count++
}
console.log(`compressed copies (.gz, .br) of ${count} files`)
'
echo "front-end built into $dist ($(du -sh "$dist/app" | cut -f1) in app/)"
