#!/usr/bin/env bash
# Fails when a source file under src/ includes a layer that its folder may not
# use, or a layer its library does not link. The table below is the layer
# table of the design: each row names every layer the folder may include
# directly (a layer reaches further down only through the one it uses). A
# folder without a row fails too, so a new layer gets one.
#
#   scripts/check-layers.sh [SRC]    checks SRC (default: the project's src/)
#   scripts/check-layers.sh --self-test
#                                    checks that planted violations fail
set -euo pipefail

declare -A may=(
  [util]=""
  [platform]="util"
  [db]="util"
  [xlsx]="util"
  [device]="platform util"
  [http]="platform util"
  [rovaly]="http util"
  [model]="db xlsx device util"
  [desk]="model rovaly http device platform util"
  [api]="desk model rovaly http device platform util"
  [app]="api desk model rovaly http device db xlsx platform util"
  [printticket]=""
)

# Single headers a folder may include beyond its row, with the target that
# holds them (which the folder must link): util reads the local clock, and
# where a path leads, from platform's dependency-free core.
declare -A mayAlso=(
  [util:platform/local_clock.h]=platform_core
  [util:platform/resolved_path.h]=platform_core
)

# The words of the folder's target_link_libraries lines.
linked() {
  [[ -f $1/CMakeLists.txt ]] || return 0
  awk '/target_link_libraries\(/ { on = 1 } on { print } on && /\)/ { on = 0 }' \
    "$1/CMakeLists.txt" | tr -s '() \t' '\n\n\n\n'
}

check() {
  local src=$1 status=0 dir layer file header used
  for dir in "$src"/*/; do
    layer=$(basename "$dir")
    if [[ ! -v may[$layer] ]]; then
      echo "src/$layer: no row in the layer table (scripts/check-layers.sh)" >&2
      status=1
      continue
    fi
    local links
    links=" $(linked "$dir" | tr '\n' ' ') "
    while IFS=: read -r file header; do
      used=${header%%/*}
      [[ $used == "$layer" ]] && continue
      if [[ -v mayAlso[$layer:$header] ]]; then
        if [[ $links != *" ${mayAlso[$layer:$header]} "* ]]; then
          echo "${file#"$src"/}: includes $header, which needs a link to ${mayAlso[$layer:$header]}" >&2
          status=1
        fi
      elif [[ " ${may[$layer]} " != *" $used "* ]]; then
        echo "${file#"$src"/}: $layer may not include $used" >&2
        status=1
      elif [[ $links != *" $used "* ]]; then
        echo "${file#"$src"/}: includes $used, which src/$layer/CMakeLists.txt does not link" >&2
        status=1
      fi
    done < <(grep -Ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/[^"]*' \
               "$dir"*.h "$dir"*.cpp 2>/dev/null |
             sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"/:/')
  done
  return $status
}

selfTest() {
  local tree
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree/model" "$tree/api"
  printf '#include "db/database.h"\n#include "model/model.h"\n' >"$tree/model/ok.cpp"
  printf 'target_link_libraries(model PUBLIC db util)\n' >"$tree/model/CMakeLists.txt"
  printf '#include "model/model.h"\n#include "desk/pick_up.h"\n' >"$tree/api/ok.cpp"
  printf 'target_link_libraries(api\n  PUBLIC desk model)\n' >"$tree/api/CMakeLists.txt"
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
  printf '#include "db/database.h"\n' >"$tree/api/planted.cpp"
  if check "$tree" 2>/dev/null; then
    echo "self-test: api including db, a layer below the ones it uses, was not caught" >&2
    return 1
  fi
  rm "$tree/api/planted.cpp"
  printf '#include "xlsx/reader.h"\n' >"$tree/model/planted.cpp"
  if check "$tree" 2>/dev/null; then
    echo "self-test: model including xlsx without linking it was not caught" >&2
    return 1
  fi
  rm "$tree/model/planted.cpp"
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
