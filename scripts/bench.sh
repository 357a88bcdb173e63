#!/usr/bin/env bash
# Benchmarks, each against its reference in the same run.  Builds into
# build-bench/ (Release) and writes the sample plant there once.
#   python   kelbo2 for Python: history of 100 tags x 10,000 points into a
#            DataFrame against a plain C host's read of the same (target 1.5x)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 6 --target kelbo2_python kelbo2-history-host kelbo-generate-plant
plant="$build/sample-plant.db"
[ -f "$plant" ] || "$build/bin/kelbo-generate-plant" --out "$plant"

echo "== python"
PYTHONPATH="$build/python" /usr/bin/python3 bench/python/history_bench.py \
  "$build/bin/kelbo2-history-host" "$build/plugin" "$plant" 100 10000 5
