#!/usr/bin/env bash
# Build figures: the CPU time of a clean test build (configure preset
# "test": RelWithDebInfo, the tests, warnings as errors) of this tree and,
# when revisions are given, of each of them in the same run, with the ratio
# of this tree to each; then the development loop after a change to one
# source file (the unit preset's build and its tests).
#
#   [JOBS=N] bench/build.sh [REVISION...]      JOBS: default all cores
#
# Each tree is built from a clean copy in a temporary folder, so that the
# figures do not depend on what a build folder held before. The CPU time is
# user plus system time of the build and everything it starts.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
revisions=("$@")
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
remove_worktrees() {
  for folder in "$work"/rev-*; do
    if [ -d "$folder" ]; then git -C "$top" worktree remove --force "$folder" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap remove_worktrees EXIT

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"

# Prints "CPU_SECONDS WALL_SECONDS" of a command run in the folder given.
measure() {
  local folder=$1
  shift
  local TIMEFORMAT='%U %S %R' times
  times=$({ time (cd "$folder" && "$@" >"$work/out" 2>&1); } 2>&1) ||
    { cat "$work/out" >&2; return 1; }
  awk '{ printf "%.1f %.1f\n", $1 + $2, $3 }' <<<"$times"
}

# Clean build of a source tree; prints its CPU and wall time.
clean_build() {
  local source=$1
  rm -rf "$source/build-test"
  # What the "test" preset sets, spelled out so that older revisions,
  # which had no presets, build alike; with Ninja, as scripts/test.sh.
  cmake -G Ninja -S "$source" -B "$source/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSAFORM_TESTS=ON -DTESSAFORM_WERROR=ON >/dev/null
  measure "$source" cmake --build build-test -j"$jobs"
}

copy_of_this_tree() {
  mkdir -p "$work/now"
  git ls-files -z | xargs -0 cp --parents -t "$work/now"
  echo "$work/now"
}

now=$(copy_of_this_tree)
read -r now_cpu now_wall < <(clean_build "$now")
echo "clean test build, this tree: ${now_cpu} CPU s (${now_wall} s wall, -j$jobs)"

for i in "${!revisions[@]}"; do
  revision=${revisions[$i]}
  before="$work/rev-$i"
  git worktree add --detach -q "$before" "$revision"
  read -r before_cpu before_wall < <(clean_build "$before")
  echo "clean test build, $revision: ${before_cpu} CPU s (${before_wall} s wall, -j$jobs)"
  awk -v a="$now_cpu" -v b="$before_cpu" -v r="$revision" \
    'BEGIN { printf "CPU ratio, this tree to %s: %.2f\n", r, a / b }'
done
echo "load after the builds: $(cut -d' ' -f1-3 /proc/loadavg)"

# The loop: one source file changed, the unit programs built and run.
touch "$now/src/model/participant.cpp"
read -r loop_cpu loop_wall < <(measure "$now" sh -c 'cmake --build --preset unit && ctest --preset unit')
echo "one-file loop (src/model/participant.cpp touched): ${loop_wall} s wall, ${loop_cpu} CPU s"
