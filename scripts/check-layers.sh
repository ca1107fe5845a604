#!/usr/bin/env bash
# Fails when a source file under src/ includes a layer that its folder may not
# use. The table below is the layer table of the design, with each row
# closed over the rows it names (a layer may use what the layers it uses
# may use). A folder without a row fails too, so a new layer gets one.
#
#   scripts/check-layers.sh [SRC]    checks SRC (default: the project's src/)
#   scripts/check-layers.sh --self-test
#                                    checks that a planted violation fails
set -euo pipefail

declare -A may=(
  [util]=""
  [platform]="util"
  [db]="util"
  [xlsx]="util"
  [device]="platform util"
  [http]="platform util"
  [rovaly]="http platform util"
  [model]="db xlsx device platform util"
  [desk]="model rovaly http db xlsx device platform util"
  [api]="http desk model rovaly db xlsx device platform util"
  [app]="api desk http rovaly model db xlsx device platform util"
)

check() {
  local src=$1 status=0 dir layer file used
  for dir in "$src"/*/; do
    layer=$(basename "$dir")
    if [[ ! -v may[$layer] ]]; then
      echo "src/$layer: no row in the layer table (scripts/check-layers.sh)" >&2
      status=1
      continue
    fi
    while IFS=: read -r file used; do
      [[ $used == "$layer" || " ${may[$layer]} " == *" $used "* ]] && continue
      echo "${file#"$src"/}: $layer may not include $used" >&2
      status=1
    done < <(grep -Ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' \
               "$dir"*.h "$dir"*.cpp 2>/dev/null |
             sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"/:/; s|/$||')
  done
  return $status
}

selfTest() {
  local tree
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree/model" "$tree/api"
  printf '#include "db/database.h"\n#include "model/model.h"\n' >"$tree/model/ok.cpp"
  printf '#include "model/model.h"\n#include "desk/pick_up.h"\n' >"$tree/api/ok.cpp"
  if ! check "$tree" 2>/dev/null; then
    echo "self-test: a tree that keeps the table was refused" >&2
    return 1
  fi
  printf '#include "api/settings.h"\n' >"$tree/model/planted.h"
  if check "$tree" 2>/dev/null; then
    echo "self-test: model including api was not caught" >&2
    return 1
  fi
  rm "$tree/model/planted.h"
  mkdir "$tree/stray" && touch "$tree/stray/x.cpp"
  if check "$tree" 2>/dev/null; then
    echo "self-test: a folder without a row was not caught" >&2
    return 1
  fi
  echo "layer check self-test: ok"
}

if [[ ${1:-} == --self-test ]]; then
  selfTest
else
  check "${1:-$(dirname "$0")/../src}" && echo "layer check: ok"
fi
