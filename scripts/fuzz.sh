#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each (default 600), longer than the test command's
# short pass. Each target starts from its seed corpus in fuzz/corpus/<name>; what it finds new is
# kept in build/fuzz-corpus/<name>, so that later runs go on from there. A fault stops the run
# with the target's log and leaves the input that caused it in the current folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DZAV_WERROR=ON -DZAV_SANITIZE=ON -DZAV_FUZZ=ON -DZAV_BENCH=OFF >/dev/null
targets=()
for source in fuzz/*Fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build build/sanitize -j "$(nproc)" --target "${targets[@]}"

for name in "${targets[@]}"; do
  corpus=build/fuzz-corpus/$name
  mkdir -p "$corpus"
  log=build/sanitize/$name.long.log
  echo "== $name (${seconds} s)"
  "build/sanitize/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" "fuzz/corpus/$name" >"$log" 2>&1 ||
    { tail -50 "$log"; exit 1; }
  echo "$name: $(find "$corpus" -type f | wc -l) inputs kept, no faults"
done
echo "All fuzz targets ran ${seconds} s each without a fault."
