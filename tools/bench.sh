#!/usr/bin/env bash
# Builds one benchmark in the optimised build and runs it:
#   tools/bench.sh <name> [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
    echo "usage: $0 <name> [arguments...]   (see bench/README.md)" >&2
    exit 2
fi
name=$1
shift

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-release --target "bench_$name"
exec "build-release/bench/bench_$name" "$@"
