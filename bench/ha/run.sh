#!/usr/bin/env bash
# The load of many hosts on a highly available historian, for
# scripts/bench.sh ha: starts the test stack of scripts/pg-ha.sh (three
# PostgreSQL nodes under Patroni, HAProxy, PgBouncer in transaction mode in
# front of the two standbys), writes the sample plant into it and runs
# kelbo-bench-ha:
#   1. a few hosts straight to HAProxy's standby port, the reference for one
#      read's time without a pooler: prepared statements (the default) and
#      PreparedStatements=Off in turns, three rounds, since a shared machine's
#      load moves between runs;
#   2. HOSTS hosts (processes x threads, a connection each) through PgBouncer;
#   3. the same with the leader's Patroni killed (SIGKILL) half way through.
# Beside each run, the most server sessions of the database on any node, which
# PgBouncer's pool bounds.  Everything listens on loopback only and the stack
# is stopped at the end, also after a failure.
#   run.sh BUILD [--small]
#     --small  50 hosts for 10 s, a smoke test
# With KELBO_BENCH_HA_REFERENCE set to another build folder (say, of a
# commit before a change), the straight run is made with its plug-in too, in
# the same stack, right after this build's.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
small=${2:-}
processes=5 threads=100 seconds=60
[ -z "$small" ] || { processes=2; threads=25; seconds=10; }
hosts=$((processes * threads))

cmake --build "$build" -j 4 --target kelbo-bench-ha kelbo-generate-plant OrvidAccess.Kelbo OrvidAccess.Adapter \
  >"$build/bench-ha-build.log" || { cat "$build/bench-ha-build.log" >&2; exit 1; }
state=$(mktemp -u "${TMPDIR:-/tmp}/kelbo-bench-ha-XXXXXX.env")
watcher=""
cleanup() {
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  bash scripts/pg-ha.sh stop "$state" >/dev/null 2>&1 || true
}
trap cleanup EXIT
# Each host's connection is a client of PgBouncer, which needs a descriptor
# for it and one for each server connection.
ulimit -n 8192 2>/dev/null || true
KELBO_HA_MAX_CLIENTS=$((hosts + 100)) bash scripts/pg-ha.sh start "$state" >/dev/null
# shellcheck disable=SC1090
. "$state"
with_db() { echo "$1" | sed 's/dbname=[^ ]*/dbname=bench/'; }
on_port() { echo "$PRIMARY" | sed "s/port=[0-9]*/port=$1/"; }
psql "$PRIMARY" -qc "CREATE DATABASE bench"
"$build/bin/kelbo-generate-plant" --postgres "$(with_db "$PRIMARY")" --seed 3 >/dev/null
# Both standbys have every sample before a read.
for _ in $(seq 1 120); do
  caught_up=$(psql "$PRIMARY" -Atc "SELECT count(*) FROM pg_stat_replication WHERE replay_lsn >= pg_current_wal_lsn()")
  [ "$caught_up" -ge 2 ] && break
  sleep 0.5
done
# The hosts' log: a failed read during the failover writes a line there.
log="$build/bench-ha.log"
: >"$log"
configuration() {
  local c
  c=$(with_db "$1")
  echo "Backend=PostgreSQL;Connection={${c//\}/\}\}}}${2:-};Log=$log"
}
# PgBouncer in transaction mode gives each transaction another server session.
unnamed=";PreparedStatements=Off"

# The most sessions of the bench database on any one node while a run lasts,
# in the file given.
watch_sessions() {
  local out=$1 most=0 n count
  echo 0 >"$out"
  while :; do
    for n in node1 node2 node3; do
      local port_var="${n}_PG_PORT"
      count=$(psql "$(on_port "${!port_var}")" -Atc \
        "SELECT count(*) FROM pg_stat_activity WHERE datname = 'bench'" 2>/dev/null || echo 0)
      [ "${count:-0}" -gt "$most" ] && { most=$count; echo "$most" >"$out"; }
    done
    sleep 1
  done
}

run() {  # label configuration processes threads [kill-after-seconds [bench-build]]
  local label=$1 config=$2 p=$3 t=$4 kill_after=${5:-} bench_build=${6:-$build} sessions
  sessions=$(mktemp)
  watch_sessions "$sessions" & watcher=$!
  local bench_pid status=0
  "$bench_build/bin/kelbo-bench-ha" "$config" --select "$(with_db "$STANDBY")" --processes "$p" --threads "$t" \
    --seconds "$seconds" --label "$label" >"$sessions.out" & bench_pid=$!
  if [ -n "$kill_after" ]; then
    # The clock starts 10 s plus a second per ten threads after the launch.
    sleep $((10 + t / 10 + kill_after))
    bash scripts/pg-ha.sh kill-leader "$state" patroni >/dev/null
  fi
  wait "$bench_pid" || status=$?
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  watcher=""
  sed "s/|\$/| $(cat "$sessions") |/" "$sessions.out"
  rm -f "$sessions" "$sessions.out"
  return $status
}

echo "== ha: $hosts hosts ($processes processes x $threads threads, a connection each), $seconds s per run"
echo "| run | hosts | reads | reads/s | values/s | p50 ms | p99 ms | errors | wrong | errors when | most server sessions on a node |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
full_seconds=$seconds
seconds=$((full_seconds / 3))
for round in 1 2 3; do
  run "straight to the standby port, prepared statements ($round)" "$(configuration "$STANDBY")" 1 16
  run "straight to the standby port, PreparedStatements=Off ($round)" "$(configuration "$STANDBY" "$unnamed")" 1 16
  if [ -n "${KELBO_BENCH_HA_REFERENCE:-}" ]; then
    run "straight to the standby port, $KELBO_BENCH_HA_REFERENCE ($round)" "$(configuration "$STANDBY")" 1 16 "" \
      "$KELBO_BENCH_HA_REFERENCE"
  fi
done
seconds=$full_seconds
run "through PgBouncer" "$(configuration "$PGBOUNCER" "$unnamed")" "$processes" "$threads"
# A failed read during the failover is expected; a wrong one never.
run "through PgBouncer, leader killed at $((seconds / 2)) s" "$(configuration "$PGBOUNCER" "$unnamed")" \
  "$processes" "$threads" $((seconds / 2)) || [ $? -ne 2 ]
echo "$(grep -c 'The call failed' "$log" || true) failed calls logged; the first: $(grep -m1 'The call failed' "$log" | cut -c1-200)"
echo "PgBouncer: pool_mode=transaction, default_pool_size=20 per database and user, max_client_conn=$((hosts + 100))"
