#!/usr/bin/env bash
# Benchmarks, each against its reference in the same run.  Builds into
# build-bench/ (Release) and writes the sample plant there once.
#   bench.sh [all|python|postgres]
#   python     kelbo2 for Python: history of 100 tags x 10,000 points into a
#              DataFrame against a plain C host's read of the same (target 1.5x)
#   postgres   the PostgreSQL backend: the historical read of 100 tags x 10,000
#              points through the plug-in against a direct libpq program with
#              binary results (target 1.3x), and the same read from the plant's
#              file beside them, on a server started for the run (and stopped
#              at its end) and loaded with the plant by kelbo-load
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 6 --target kelbo-generate-plant
plant="$build/sample-plant.db"
[ -f "$plant" ] || "$build/bin/kelbo-generate-plant" --out "$plant"

if [ "$which" = all ] || [ "$which" = python ]; then
  cmake --build "$build" -j 6 --target kelbo2_python kelbo2-history-host
  echo "== python"
  PYTHONPATH="$build/python" /usr/bin/python3 bench/python/history_bench.py \
    "$build/bin/kelbo2-history-host" "$build/plugin" "$plant" 100 10000 5
fi

if [ "$which" = all ] || [ "$which" = postgres ]; then
  cmake --build "$build" -j 6 --target kelbo-bench-postgres kelbo-load OrvidAccess.Kelbo OrvidAccess.Adapter
  echo "== postgres"
  state=$(mktemp -u "${TMPDIR:-/tmp}/kelbo-bench-XXXXXX.env")
  trap 'bash scripts/pg-cluster.sh stop "$state" >/dev/null 2>&1 || true' EXIT
  bash scripts/pg-cluster.sh start "$state" --no-standby
  # shellcheck disable=SC1090
  source "$state"
  psql "$PRIMARY" -qc "CREATE DATABASE bench"
  "$build/bin/kelbo-load" "$plant" "$PRIMARY dbname=bench"
  "$build/bin/kelbo-bench-postgres" "$PRIMARY dbname=bench" --tags 100 --points 10000 --repeat 5 --file "$plant"
fi
