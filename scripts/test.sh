#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DHALCYRIN_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TZ=UTC
cd "$build"
set +e
ctest --output-on-failure -j"$(nproc)"
status=$?
exit $status
