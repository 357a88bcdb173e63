#!/usr/bin/env bash
# Builds the plug-in in Release, writes the benchmarks' historian files once
# (they are kept in the build folder and reused), runs every benchmark section
# and prints one table: the plug-in against the direct program over
# libsqlite3, medians of interleaved repetitions, with the ratios and the
# per-cell figures.
#   bench.sh [--small] [--build DIR] [--repetitions N] [SECTION...]
#     --small          small files and few repetitions: a smoke test of a minute
#     --build DIR      use that build folder as it is configured (default
#                      build-bench/, configured for Release here)
#     SECTION          run only these sections (default: all, in table order)
#
# A new benchmark is one function bench_NAME that prints markdown rows of the
# table below, and its NAME in the sections list.
set -euo pipefail
cd "$(dirname "$0")/.."

small=""
build_dir=""
repetitions=""
selected=()
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small="--small" ;;
    --build) build_dir="$2"; shift ;;
    --repetitions) repetitions="$2"; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) selected+=("$1") ;;
  esac
  shift
done
[ -n "$repetitions" ] || repetitions=$([ -n "$small" ] && echo 3 || echo 7)

jobs=6
if [ -z "$build_dir" ]; then
  build_dir=build-bench
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELBO_TESTS=OFF -DKELBO_WERROR=ON >/dev/null
fi
cmake --build "$build_dir" -j "$jobs" --target kelbo-bench >/dev/null

bench="$build_dir/bin/kelbo-bench"
plugin="$build_dir/plugin/OrvidAccess.Kelbo.so"
data="$build_dir/bench-data${small:+-small}"
mkdir -p "$data"
run() { "$bench" "$1" --data "$data" --plugin "$plugin" --repetitions "$repetitions" $small; }

# One process per section, so that each starts with a fresh heap.
bench_historical() { run historical; }
bench_current() { run current; }
bench_open() { run open; }
bench_memory() { run memory; }
bench_cells() { run cells; }

sections=(historical current open memory cells)
[ ${#selected[@]} -eq 0 ] || sections=("${selected[@]}")

start=$(date +%s)
"$bench" data --data "$data" $small
echo "| work | plug-in | reference | ratio | figure | target |"
echo "|---|---|---|---|---|---|"
for section in "${sections[@]}"; do
  "bench_$section"
done
echo
echo "$(nproc) cores, $(uname -m), $repetitions repetitions each, $(( $(date +%s) - start )) s${small:+ (small data)}"
