#!/usr/bin/env bash
# Builds a release and runs the main job through the host on the sample data.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALCYRIN_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

if [ "$#" -gt 0 ]; then
  exec "$build/halcyrin-host" "$@"
fi
# The sample project names price list 0 and currency 840 (data/sample/README.md).
exec "$build/halcyrin-host" --data "$(pwd)/data/sample" --price-list 0 --currency 840
