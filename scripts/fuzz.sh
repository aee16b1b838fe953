#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a given time:
#   scripts/fuzz.sh <target> <seconds> [build dir]
# e.g. scripts/fuzz.sh fuzz_project_roundtrip 900. Installs clang from Debian
# when it is missing and builds the target with -DHALCYRIN_FUZZ=ON. The run
# starts from the target's corpus in tests/fuzz/corpus and grows a working
# copy in <build dir>/corpus/<target>; findings land in <build dir>/findings/<target>.
# Extra libFuzzer options go in FUZZ_ARGS (say FUZZ_ARGS="-fork=1 -ignore_crashes=1").
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 2)); then
  echo "usage: $0 <target> <seconds> [build dir]" >&2
  exit 2
fi
target=$1
seconds=$2
build=${3:-build/fuzz}
if [ ! -f "tests/fuzz/$target.cpp" ]; then
  echo "fuzz.sh: no target tests/fuzz/$target.cpp" >&2
  exit 2
fi

bash scripts/deps.sh
if ! command -v clang++ >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  # libclang-rt-dev holds libFuzzer and the sanitizer runtimes.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends clang libclang-rt-dev
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-O1 -g" \
    -DHALCYRIN_FUZZ=ON -DHALCYRIN_BENCH=OFF "${launcher[@]}"
fi
cmake --build "$build" -j"${FUZZ_JOBS:-3}" --target "$target"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TZ=UTC
# shellcheck disable=SC2086
exec "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$findings/" ${FUZZ_ARGS:-} "$corpus"
