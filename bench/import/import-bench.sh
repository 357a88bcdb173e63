#!/usr/bin/env bash
# The import benchmark: kelbo-import of a long CSV into an existing historian
# file and into a PostgreSQL database, against sqlite3's .import and psql's
# \copy of the same rows into the same schema, side by side in one run.  Each
# target is prepared alike (schema, nodes and tags, one sample per tag made
# by kelbo-import from tags.csv) and copied for each repetition; the SQLite
# settings are the file's own on both sides (journal mode, synchronous, page
# size), which the script prints.  Target: at most 1.5 times the reference's
# time.
#   import-bench.sh BUILD [--small]
set -euo pipefail
build=$1
small=${2:-}
tags=100 times=20000 repeats=3
[ -z "$small" ] || { times=1000; repeats=1; }
rows=$((tags * times))
work="$build/bench-import${small:+-small}"
mkdir -p "$work"
[ -f "$work/long.csv" ] || python3 bench/import/make-csv.py "$work" "$tags" "$times"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
row() {  # work, ours, reference
  awk -v w="$1" -v o="$2" -v r="$3" -v n="$rows" 'BEGIN {
    printf "| %s | %.2f s (%.0f rows/s) | %.2f s (%.0f rows/s) | %.2f | at most 1.5 |\n", w, o, n / o, r, n / r, o / r }'
}

echo "== import ($rows rows of $tags tags, median of $repeats)"
echo "| work | kelbo-import | reference | ratio | target |"
echo "|---|---|---|---|---|"

# --- SQLite: an existing file -------------------------------------------
prepared="$work/prepared.db"
rm -f "$prepared"
"$build/bin/kelbo-import" --config "Database=$prepared" "$work/tags.csv" >/dev/null
settings=$(sqlite3 "$prepared" "PRAGMA journal_mode; PRAGMA synchronous; PRAGMA page_size;" | paste -sd' ')
ours=() reference=()
for _ in $(seq "$repeats"); do
  cp "$prepared" "$work/ours.db"
  cp "$prepared" "$work/reference.db"
  t0=$(now)
  "$build/bin/kelbo-import" --config "Database=$work/ours.db" "$work/long.csv" >/dev/null
  t1=$(now)
  # .import runs in one transaction, as kelbo-import does.  It reads every
  # field as text, which the strict table's value column (ANY) would keep as
  # text, so the rows go through a table of their own and are cast there,
  # as a CSV is put into a typed table with sqlite3.
  sqlite3 -bail "$work/reference.db" "CREATE TEMP TABLE rows (tag INTEGER, time INTEGER, value REAL)" \
    ".import --csv $work/sqlite.csv rows" "INSERT INTO samples SELECT tag, time, value FROM rows" >/dev/null
  t2=$(now)
  ours+=("$(seconds "$t0" "$t1")")
  reference+=("$(seconds "$t1" "$t2")")
done
for f in ours reference; do
  n=$(sqlite3 "$work/$f.db" "SELECT count(*) FROM samples")
  [ "$n" -eq $((rows + tags)) ] || { echo "the $f file holds $n samples, not $((rows + tags))" >&2; exit 1; }
done
row "SQLite file, against sqlite3 .import (journal mode, synchronous, page size: $settings)" \
  "$(median "${ours[@]}")" "$(median "${reference[@]}")"

# --- PostgreSQL ----------------------------------------------------------
state=$(mktemp -u "${TMPDIR:-/tmp}/kelbo-bench-import-XXXXXX.env")
trap 'bash scripts/pg-cluster.sh stop "$state" >/dev/null 2>&1 || true' EXIT
bash scripts/pg-cluster.sh start "$state" --no-standby >/dev/null
PRIMARY=$(sed -n "s/^PRIMARY='\(.*\)'$/\1/p" "$state")
psql "$PRIMARY" -qc "CREATE DATABASE prepared"
"$build/bin/kelbo-import" --config "Backend=PostgreSQL;Connection={$PRIMARY dbname=prepared}" "$work/tags.csv" >/dev/null
# The rows' month gets its partition in both, before anything is timed.
psql "$PRIMARY dbname=prepared" -qc "SELECT historian_add_month('2026-11-01T00:00:00Z')" >/dev/null
ours=() reference=()
for i in $(seq "$repeats"); do
  psql "$PRIMARY" -qc "CREATE DATABASE ours_$i TEMPLATE prepared" -c "CREATE DATABASE reference_$i TEMPLATE prepared"
  t0=$(now)
  "$build/bin/kelbo-import" --config "Backend=PostgreSQL;Connection={$PRIMARY dbname=ours_$i}" "$work/long.csv" >/dev/null
  t1=$(now)
  # kelbo-import runs ANALYZE after its commit; the reference does the same.
  psql "$PRIMARY dbname=reference_$i" -q -v ON_ERROR_STOP=1 \
    -c "\\copy samples (tag, time, number) FROM '$work/postgres.csv' (FORMAT csv)" -c "ANALYZE samples"
  t2=$(now)
  ours+=("$(seconds "$t0" "$t1")")
  reference+=("$(seconds "$t1" "$t2")")
  for f in ours reference; do
    n=$(psql "$PRIMARY dbname=${f}_$i" -tAc "SELECT count(*) FROM samples")
    [ "$n" -eq $((rows + tags)) ] || { echo "the $f database holds $n samples, not $((rows + tags))" >&2; exit 1; }
  done
done
row "PostgreSQL database, against psql \\copy" "$(median "${ours[@]}")" "$(median "${reference[@]}")"
bash scripts/pg-cluster.sh stop "$state" >/dev/null
trap - EXIT
