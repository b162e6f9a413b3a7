#!/usr/bin/env bash
# Installs what is missing, builds the tracker and zavtool (no tests, benchmarks or fuzz
# targets) and starts the tracker in examples/, where the demo tunes can be opened at once.
# Arguments go to zav: `scripts/run.sh some/tune.zav` starts with that tune loaded.
#
# It builds in build/release with the same settings as scripts/test.sh, so that the test command
# builds only what this one left out. The first build takes about two and a half minutes on two
# idle cores (285 s of CPU time); later runs rebuild only what changed.
set -euo pipefail

# Tune paths are taken from where the command was given, before the move to examples/.
arguments=()
for argument in "$@"; do
  if [[ "$argument" != -* && -e "$argument" ]]; then argument="$(realpath "$argument")"; fi
  arguments+=("$argument")
done

cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A compiler cache, where one is installed, makes later builds of unchanged files quick.
cache=()
if command -v ccache >/dev/null; then cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_WERROR=ON "${cache[@]}" >/dev/null
if [ ! -x build/release/zav ]; then
  echo "Building zav and zavtool for the first time: about two and a half minutes on two idle"
  echo "cores, longer while other work keeps them busy."
fi
started=$SECONDS
cmake --build build/release -j "$(nproc)" --target zav zavtool
echo "Built in $((SECONDS - started)) s."
cd examples
exec ../build/release/zav "${arguments[@]}"
