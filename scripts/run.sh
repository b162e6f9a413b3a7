#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
# Until the tracker window exists, the program is zavtool: render the example chord to a WAV file.
./build/release/zavtool chip --wav build/chord.wav examples/chord.chip
echo "Rendered examples/chord.chip to build/chord.wav"
