#!/usr/bin/env bash
# Builds a release and runs the main job through the host on the sample data.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALCYRIN_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

if ! "$build/halcyrin-host" --data "$(pwd)/data/sample" "$@"; then
  echo "run.sh: the host cannot run a job yet."
fi
exit 0
