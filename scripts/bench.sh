#!/usr/bin/env bash
# Benchmarks, each measured side by side with its reference in one run.
#   bench.sh            all of them
#   bench.sh postgres   the historical read from the PostgreSQL backend: 100
#                       tags x 10,000 points through the plug-in against a
#                       direct libpq program with binary results, on a server
#                       started for the run (and stopped at its end) and
#                       loaded with the sample plant; the same read from the
#                       plant's file is shown beside them
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

if [ "$which" = all ] || [ "$which" = postgres ]; then
  echo "== PostgreSQL backend: historical read"
  state=$(mktemp -u "${TMPDIR:-/tmp}/kelbo-bench-XXXXXX.env")
  trap 'bash scripts/pg-cluster.sh stop "$state" >/dev/null 2>&1 || true' EXIT
  bash scripts/pg-cluster.sh start "$state" --no-standby
  # shellcheck disable=SC1090
  source "$state"
  psql "$PRIMARY" -qc "CREATE DATABASE bench"
  plant="${state%.env}.db"
  trap 'bash scripts/pg-cluster.sh stop "$state" >/dev/null 2>&1 || true; rm -f "$plant"' EXIT
  build-bench/bin/kelbo-generate-plant --out "$plant" --postgres "$PRIMARY dbname=bench"
  build-bench/bin/kelbo-bench-postgres "$PRIMARY dbname=bench" --tags 100 --points 10000 --repeat 5 --file "$plant"
fi
if [ "$which" = all ] && [ -x build-bench/bench/kelbo_benchmarks ]; then
  echo "== the bridge's read path against the scripted access library"
  build-bench/bench/kelbo_benchmarks
fi
