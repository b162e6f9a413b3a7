#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the tracker in examples/, where the demo
# tunes can be opened at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
cd examples
exec ../build/release/zav
