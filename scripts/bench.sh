#!/usr/bin/env bash
# Measures this tree side by side with a reference commit in one run:
#   scripts/bench.sh [REFERENCE]        (default: main)
# Both are built with gcc in Release form (build/ and build-bench-ref/); the
# tree-memory measure then opens the same chain historians through each
# plug-in.  The depths stay small because a reference whose memory grows
# with the square of the depth needs gigabytes beyond them.
set -euo pipefail
cd "$(dirname "$0")/.."

reference=${1:-main}
depths=(3125 6250 12500 25000)
jobs=$(( $(nproc 2>/dev/null || echo 2) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build -j "$jobs" --target kelbo_tree_memory

rm -rf build-bench-ref
mkdir -p build-bench-ref/src
git archive "$reference" | tar -x -C build-bench-ref/src
cmake -S build-bench-ref/src -B build-bench-ref/out -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build-bench-ref/out -j "$jobs" --target OrvidAccess.Kelbo OrvidAccess.Adapter

echo "== tree memory, reference $reference =="
KELBO_PLUGIN_DIR=build-bench-ref/out/plugin build/bench/kelbo_tree_memory "${depths[@]}"
echo "== tree memory, this tree =="
KELBO_PLUGIN_DIR=build/plugin build/bench/kelbo_tree_memory "${depths[@]}" 100000 200000

if [ -x build/bench/kelbo_benchmarks ]; then
  echo "== read benchmarks, this tree =="
  build/bench/kelbo_benchmarks
fi
