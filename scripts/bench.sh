#!/usr/bin/env bash
# Benchmarks, each against its reference in the same run.  Builds in Release
# into build-bench/, writes the data files once (they are kept there and
# reused), runs the sections and prints their results.
#   bench.sh [--small] [--build DIR] [--repetitions N] [SECTION...]
#     --small          small files and few repetitions: a smoke test of a minute
#     --build DIR      use that build folder as it is configured (default
#                      build-bench/, configured for Release here)
#     SECTION          run only these sections (default: all, in this order)
#
# Sections of the plug-in's table (kelbo-bench: the plug-in loaded by path
# against a direct program over libsqlite3 on the same file, medians of
# interleaved repetitions):
#   historical  historical reads, dense and sparse
#   current     the current read of many tags, against one statement
#   open        the open of a large tree, against a direct load, and the
#               bridge's own share of it
#   memory      memory per cell in flight, what stays resident once the
#               vectors are freed, and the peak of a second identical read; a process for each size, 10^6 and
#               10^7 cells (KELBO_BENCH_MEMORY_CELLS="100000000" runs the
#               largest, which needs about 3 GB, on its own)
#   threads     historical reads on 1, 2, 4, 8, 16 and 32 threads through 16
#               connections, and through one, against as many direct readers
#   cells       the conversion into cells, and kelbo2_vectorGetFloat
# Further sections, which print their own lines after the table:
#   python      kelbo2 for Python: history of 100 tags x 10,000 points into a
#               DataFrame against a plain C host's read of the same, in turns
#               (target 1.2x), and the memory of a read of 300 tags x 60,481 points
#   tree        the memory an open connection holds for chains of nodes, through
#               this tree's plug-in and a reference commit's (KELBO_BENCH_REFERENCE,
#               default main), built into build-bench-ref/.  The reference's
#               depths stay small: memory that grows with the square of the depth
#               needs gigabytes beyond them.
#   postgres    the PostgreSQL backend: the historical read of 100 tags x 10,000
#               points through the plug-in against a direct libpq program with
#               binary results (target 1.3x), and the same read from the plant's
#               file beside them, on a server started for the run (and stopped
#               at its end) and loaded with the plant by kelbo-load
#   import      kelbo-import of a long CSV into a historian file and a database,
#               against sqlite3's .import and psql's \copy of the same rows
#               (bench/import/import-bench.sh; target 1.5x)
#   curve       the thread curve of both backends: historical reads on 1, 2, 4,
#               8, 16 and 32 threads through one connection against as many
#               direct readers (kelbo-bench-threads):
#               on the file against direct SQLite readers, then, on a server
#               started for the run and loaded with the same file, the server
#               backend against direct libpq readers
#   fairopen    the open of 1 M tags (10,000 nodes) through the plug-in and
#               through the access library module alone, against the load that a
#               direct program must make: ids, types, the tree's shape and names,
#               in position order (kelbo-bench-open; target 1.3x); then the time
#               to the first value: the open, 100 tags found by their paths and
#               their current values read, against the same load, lookups and
#               reads of a direct program
#   parallel    one dense historical read of 1,000 tags x 10,000 points split
#               over ParallelReads=1, 2, 4, 8 sessions, on 8 processors
#               (taskset), against the single-threaded direct program (target
#               0.3x at 8)
# Sections that run only when named:
#   ha          many hosts at once (500, a connection each, from 5 processes)
#               reading current values and histories through PgBouncer in
#               transaction mode onto the two standbys of a Patroni cluster
#               behind HAProxy, 60 s, then the same with the leader killed half
#               way: reads per second, the 50th/99th percentile of a read's
#               time, errors, wrong answers and the server sessions per node
#               (bench/ha/run.sh starts and stops the stack)
#
# A new section is one function bench_NAME and its NAME in one of the lists
# below: table_sections when it prints rows of the table, other_sections when
# it prints its own lines.
set -euo pipefail
cd "$(dirname "$0")/.."

table_sections=(historical current open memory threads cells)
other_sections=(python tree postgres import curve fairopen parallel)
named_sections=(ha)

small=""
build=""
repetitions=""
selected=()
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small="--small" ;;
    --build) build="$2"; shift ;;
    --repetitions) repetitions="$2"; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) selected+=("$1") ;;
  esac
  shift
done
[ -n "$repetitions" ] || repetitions=$([ -n "$small" ] && echo 3 || echo 7)
if [ -z "$build" ]; then
  build=build-bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELBO_TESTS=OFF -DKELBO_WERROR=ON >/dev/null
fi
if [ ${#selected[@]} -gt 0 ]; then
  requested=" ${selected[*]} "
  keep() { local kept=() s; for s in "$@"; do [[ "$requested" == *" $s "* ]] && kept+=("$s"); done; echo "${kept[*]:-}"; }
  read -r -a table_sections <<< "$(keep "${table_sections[@]}")"
  read -r -a other_sections <<< "$(keep "${other_sections[@]}")"
  read -r -a named_sections <<< "$(keep "${named_sections[@]}")"
else
  named_sections=()
fi

# --- the plug-in's table -------------------------------------------------
bench_data="$build/bench-data${small:+-small}"
kelbo_bench() {
  "$build/bin/kelbo-bench" "$@" --data "$bench_data" --plugin "$build/plugin/OrvidAccess.Kelbo.so" \
    --repetitions "$repetitions" $small
}
# One process per section, so that each starts with a fresh heap.
bench_historical() { kelbo_bench historical; }
bench_current() { kelbo_bench current; }
bench_open() { kelbo_bench open; }
bench_memory() {
  local sizes=(1000000 10000000)
  [ -z "$small" ] || sizes=(10000 100000)
  [ -z "${KELBO_BENCH_MEMORY_CELLS:-}" ] || read -r -a sizes <<< "$KELBO_BENCH_MEMORY_CELLS"
  local cells
  for cells in "${sizes[@]}"; do kelbo_bench memory --cells "$cells"; done
}
bench_threads() { kelbo_bench threads; }
bench_cells() { kelbo_bench cells; }

# --- further sections ----------------------------------------------------
bench_python() {
  cmake --build "$build" -j 4 --target kelbo2_python kelbo2-history-host kelbo-generate-plant >/dev/null
  local plant="$build/sample-plant.db"
  [ -f "$plant" ] || "$build/bin/kelbo-generate-plant" --out "$plant" >/dev/null
  echo "== python"
  local points=10000 turns=9 memory=60481
  [ -z "$small" ] || { points=1000; turns=2; memory=1000; }
  PYTHONPATH="$build/python" /usr/bin/python3 bench/python/history_bench.py \
    "$build/bin/kelbo2-history-host" "$build/plugin" "$plant" 100 "$points" "$turns" "$memory"
}

bench_tree() {
  local reference=${KELBO_BENCH_REFERENCE:-main}
  cmake --build "$build" -j 4 --target kelbo_tree_memory OrvidAccess.Kelbo OrvidAccess.Adapter >/dev/null
  if [ -n "$small" ]; then
    # The smoke test measures this tree alone, on shallow chains.
    echo "== tree memory, this tree"
    KELBO_PLUGIN_DIR="$build/plugin" "$build/bench/kelbo_tree_memory" 500 1000
    return
  fi
  rm -rf build-bench-ref
  mkdir -p build-bench-ref/src
  git archive "$reference" | tar -x -C build-bench-ref/src
  cmake -S build-bench-ref/src -B build-bench-ref/out -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELBO_TESTS=OFF >/dev/null
  cmake --build build-bench-ref/out -j 4 --target OrvidAccess.Kelbo OrvidAccess.Adapter >/dev/null
  local depths=(3125 6250 12500 25000)
  echo "== tree memory, reference $reference"
  KELBO_PLUGIN_DIR=build-bench-ref/out/plugin "$build/bench/kelbo_tree_memory" "${depths[@]}"
  echo "== tree memory, this tree"
  KELBO_PLUGIN_DIR="$build/plugin" "$build/bench/kelbo_tree_memory" "${depths[@]}" 100000 200000
}

bench_ha() { bash bench/ha/run.sh "$build" $small; }

bench_postgres() {
  cmake --build "$build" -j 4 --target kelbo-bench-postgres kelbo-load kelbo-generate-plant OrvidAccess.Kelbo \
    OrvidAccess.Adapter >/dev/null
  local plant="$build/sample-plant.db"
  [ -f "$plant" ] || "$build/bin/kelbo-generate-plant" --out "$plant" >/dev/null
  echo "== postgres"
  local points=10000 repeats=9
  [ -z "$small" ] || { points=1000; repeats=2; }
  postgres_state=$(mktemp -u "${TMPDIR:-/tmp}/kelbo-bench-XXXXXX.env")
  trap 'bash scripts/pg-cluster.sh stop "$postgres_state" >/dev/null 2>&1 || true' EXIT
  bash scripts/pg-cluster.sh start "$postgres_state" --no-standby
  local PRIMARY
  PRIMARY=$(sed -n "s/^PRIMARY='\(.*\)'$/\1/p" "$postgres_state")
  psql "$PRIMARY" -qc "CREATE DATABASE bench"
  "$build/bin/kelbo-load" "$plant" "$PRIMARY dbname=bench"
  "$build/bin/kelbo-bench-postgres" "$PRIMARY dbname=bench" --tags 100 --points "$points" --repeat "$repeats" \
    --file "$plant"
  bash scripts/pg-cluster.sh stop "$postgres_state"
}

bench_import() {
  cmake --build "$build" -j 4 --target kelbo-import >/dev/null
  bash bench/import/import-bench.sh "$build" $small
}

bench_curve() {
  cmake --build "$build" -j 4 --target kelbo-bench-threads kelbo-load OrvidAccess.Kelbo OrvidAccess.Adapter >/dev/null
  mkdir -p "$bench_data"
  local curve=("$build/bin/kelbo-bench-threads" --data "$bench_data" --plugin "$build/plugin/OrvidAccess.Kelbo.so")
  [ -z "$small" ] || curve+=(--small)
  "${curve[@]}"
  local file
  file=$("${curve[@]}" --print-file)
  threads_state=$(mktemp -u "${TMPDIR:-/tmp}/kelbo-bench-XXXXXX.env")
  trap 'bash scripts/pg-cluster.sh stop "$threads_state" >/dev/null 2>&1 || true' EXIT
  if ! bash scripts/pg-cluster.sh start "$threads_state" --no-standby; then
    echo "== curve, PostgreSQL server: no server could be started here; the file's curve alone"
    return
  fi
  local PRIMARY
  PRIMARY=$(sed -n "s/^PRIMARY='\(.*\)'$/\1/p" "$threads_state")
  psql "$PRIMARY" -qc "CREATE DATABASE curve"
  "$build/bin/kelbo-load" "$file" "$PRIMARY dbname=curve" >/dev/null
  "${curve[@]}" --server "$PRIMARY dbname=curve"
  bash scripts/pg-cluster.sh stop "$threads_state"
}

bench_fairopen() {
  cmake --build "$build" -j 4 --target kelbo-bench-open OrvidAccess.Kelbo OrvidAccess.Adapter >/dev/null
  mkdir -p "$bench_data"
  "$build/bin/kelbo-bench-open" --data "$bench_data" --plugin "$build/plugin/OrvidAccess.Kelbo.so" $small
}

bench_parallel() {
  cmake --build "$build" -j 4 --target kelbo-bench-parallel OrvidAccess.Kelbo OrvidAccess.Adapter >/dev/null
  echo "== parallel"
  echo "| work | plug-in | reference | ratio | figure | target |"
  echo "|---|---|---|---|---|---|"
  # Eight processors, where the machine has them: the figure the target is for.
  local pin=()
  if command -v taskset >/dev/null && [ "$(nproc)" -ge 8 ]; then pin=(taskset -c 0-7); fi
  mkdir -p "$bench_data"
  "${pin[@]}" "$build/bin/kelbo-bench-parallel" --data "$bench_data" --plugin "$build/plugin/OrvidAccess.Kelbo.so" \
    --repetitions "$repetitions" $small
}

start=$(date +%s)
if [ ${#table_sections[@]} -gt 0 ]; then
  cmake --build "$build" -j 4 --target kelbo-bench >/dev/null
  mkdir -p "$bench_data"
  "$build/bin/kelbo-bench" data --data "$bench_data" $small
  echo "| work | plug-in | reference | ratio | figure | target |"
  echo "|---|---|---|---|---|---|"
  for section in "${table_sections[@]}"; do "bench_$section"; done
  echo
fi
for section in "${other_sections[@]}" "${named_sections[@]}"; do "bench_$section"; done
# The machine's load says how far the figures of a shared machine can be trusted.
load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)
echo "$(nproc) cores, $(uname -m), load average $load, $repetitions repetitions, $(( $(date +%s) - start )) s${small:+ (small data)}"
