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
# The sample project names price lists 2097153 and 2097154 and currency 840
# (data/sample/README.md); a control on another list would ask to change it.
# The job: the sites with their items, then the priced quote.
exec "$build/halcyrin-host" --data "$(pwd)/data/sample" --price-list 2097153 --currency 840 show quote
