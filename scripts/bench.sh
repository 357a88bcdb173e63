#!/usr/bin/env bash
# Benchmarks, each against its reference in the same run.  Builds into
# build-bench/ (Release) and writes the sample plant there once.
#   python   kelbo2 for Python: history of 100 tags x 10,000 points into a
#            DataFrame against a plain C host's read of the same (target 1.5x)
#   tree     the memory an open connection holds for chains of nodes, through
#            this tree's plug-in and a reference commit's, built into
#            build-bench-ref/ (scripts/bench.sh tree [REFERENCE], default
#            main).  The reference's depths stay small: memory that grows
#            with the square of the depth needs gigabytes beyond them.
# Without an argument both run.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
reference=${2:-main}
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ "$which" = all ] || [ "$which" = python ]; then
  cmake --build "$build" -j 6 --target kelbo2_python kelbo2-history-host kelbo-generate-plant
  plant="$build/sample-plant.db"
  [ -f "$plant" ] || "$build/bin/kelbo-generate-plant" --out "$plant"
  echo "== python"
  PYTHONPATH="$build/python" /usr/bin/python3 bench/python/history_bench.py \
    "$build/bin/kelbo2-history-host" "$build/plugin" "$plant" 100 10000 5
fi

if [ "$which" = all ] || [ "$which" = tree ]; then
  cmake --build "$build" -j 6 --target kelbo_tree_memory OrvidAccess.Kelbo OrvidAccess.Adapter
  rm -rf build-bench-ref
  mkdir -p build-bench-ref/src
  git archive "$reference" | tar -x -C build-bench-ref/src
  cmake -S build-bench-ref/src -B build-bench-ref/out -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench-ref/out -j 6 --target OrvidAccess.Kelbo OrvidAccess.Adapter
  depths=(3125 6250 12500 25000)
  echo "== tree memory, reference $reference"
  KELBO_PLUGIN_DIR=build-bench-ref/out/plugin "$build/bench/kelbo_tree_memory" "${depths[@]}"
  echo "== tree memory, this tree"
  KELBO_PLUGIN_DIR="$build/plugin" "$build/bench/kelbo_tree_memory" "${depths[@]}" 100000 200000
fi
