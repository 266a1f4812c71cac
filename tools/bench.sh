#!/usr/bin/env bash
# Builds one benchmark in the optimised build-release folder and runs it:
# tools/bench.sh <name> runs bench/bench_<name>.cpp. Further arguments go to
# the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 1)); then
    echo "usage: $0 <name> [arguments...]   (names: see bench/README.md)" >&2
    exit 2
fi
name=$1
shift

bash tools/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON
cmake --build build-release --target "bench_$name"
exec "build-release/bench/bench_$name" "$@"
