#!/usr/bin/env bash
# Starts and stops throw-away PostgreSQL servers for the tests: a primary and
# a streaming standby made from it with pg_basebackup, in a fresh temporary
# folder, listening on 127.0.0.1 at ports found free when they start and on
# Unix sockets in that folder.
#
#   pg-cluster.sh start STATE [--no-standby]   writes STATE, a file of KEY=VALUE lines:
#       ROOT       the folder of both servers (removed by stop)
#       PRIMARY    libpq connection string of the primary's postgres database
#       STANDBY    the same for the standby (empty with --no-standby)
#       PRIMARY_PORT, STANDBY_PORT, PRIMARY_DATA, STANDBY_DATA
#   pg-cluster.sh stop STATE                   stops both and removes ROOT and STATE
#   pg-cluster.sh stop-server STATE primary|standby   stops one server, at once
#
# The server refuses to run as root: as root the servers run as the system
# user "postgres" that Debian's package makes; as anyone else, as that user.
# The superuser is "kelbo" with the password in PASSWORD below, checked
# (scram-sha-256) on every TCP connection.
set -euo pipefail

PASSWORD='kelbo-test-secret'
command=${1:?usage: pg-cluster.sh start|stop|stop-server STATE}
state=${2:?usage: pg-cluster.sh start|stop|stop-server STATE}

bindir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$dir" ] && [ -x "$dir/initdb" ]; then echo "$dir"; return; fi
  dirname "$(command -v initdb)"
}
BIN=$(bindir)

# From the servers' own folder, which the server user can enter wherever the
# checkout lies.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "${ROOT:-/}" && setpriv --reuid=postgres --regid=postgres --init-groups -- "$@")
  else
    (cd "${ROOT:-/}" && "$@")
  fi
}

# A port nothing listens on now; the start that follows may still lose it to
# another program, and is then tried again.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo "$port"; return; fi
  done
}

read_state() {
  [ -f "$state" ] || { echo "pg-cluster: no state file $state" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$state"
}

start_server() {  # data port log
  local data=$1 port=$2 log=$3
  as_server_user "$BIN/pg_ctl" -D "$data" -l "$log" -w -t 60 \
    -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$ROOT" start >/dev/null
}

start_with_free_port() {  # data log -> sets PORT
  local data=$1 log=$2 attempt
  for attempt in 1 2 3 4 5; do
    PORT=$(free_port)
    if start_server "$data" "$PORT" "$log"; then return 0; fi
  done
  echo "pg-cluster: the server in $data did not start; its log:" >&2
  cat "$log" >&2 || true
  return 1
}

conninfo() { echo "host=127.0.0.1 port=$1 user=kelbo password=$PASSWORD dbname=postgres connect_timeout=10"; }

start() {
  local standby=1
  [ "${3:-}" = "--no-standby" ] && standby=0
  # What an earlier run left behind goes first.
  if [ -f "$state" ]; then (stop) || true; fi
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kelbo-pg-XXXXXX")
  chmod 755 "$ROOT"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$ROOT"
  # Written first, so that stop finds the folder whatever fails below.
  echo "ROOT=$ROOT" >"$state"
  trap 'echo "pg-cluster: start failed; stopping what started" >&2; stop; exit 1' ERR

  as_server_user sh -c "printf '%s\n' '$PASSWORD' >'$ROOT/pwfile'"
  as_server_user "$BIN/initdb" -D "$ROOT/primary" -U kelbo --pwfile="$ROOT/pwfile" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$ROOT/initdb.log" 2>&1 \
    || { cat "$ROOT/initdb.log" >&2; false; }
  cat >>"$ROOT/primary/postgresql.conf" <<CONF
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
wal_keep_size = 256MB
log_min_messages = warning
CONF
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$ROOT/primary/postgresql.conf"
  start_with_free_port "$ROOT/primary" "$ROOT/primary.log"
  local primary_port=$PORT standby_port=""
  {
    echo "PRIMARY_DATA=$ROOT/primary"
    echo "PRIMARY_PORT=$primary_port"
    echo "PRIMARY='$(conninfo "$primary_port")'"
  } >>"$state"

  if [ "$standby" -eq 1 ]; then
    as_server_user env PGPASSWORD="$PASSWORD" "$BIN/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U kelbo \
      -D "$ROOT/standby" -R -X stream >"$ROOT/basebackup.log" 2>&1 || { cat "$ROOT/basebackup.log" >&2; false; }
    start_with_free_port "$ROOT/standby" "$ROOT/standby.log"
    standby_port=$PORT
    {
      echo "STANDBY_DATA=$ROOT/standby"
      echo "STANDBY_PORT=$standby_port"
      echo "STANDBY='$(conninfo "$standby_port")'"
    } >>"$state"
  else
    echo "STANDBY=''" >>"$state"
  fi
  trap - ERR
  echo "pg-cluster: primary on 127.0.0.1:$primary_port${standby_port:+, standby on 127.0.0.1:$standby_port}"
}

stop_data() {
  local data=$1
  [ -f "$data/postmaster.pid" ] || return 0
  as_server_user "$BIN/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
}

stop() {
  read_state
  for data in "$ROOT/standby" "$ROOT/primary"; do stop_data "$data"; done
  case "$ROOT" in
    */kelbo-pg-*) rm -rf "$ROOT" ;;
  esac
  rm -f "$state"
}

case "$command" in
  start) start "$@" ;;
  stop) stop ;;
  stop-server)
    read_state
    case "${3:-}" in
      primary) stop_data "$PRIMARY_DATA" ;;
      standby) stop_data "$STANDBY_DATA" ;;
      *) echo "pg-cluster: stop-server STATE primary|standby" >&2; exit 2 ;;
    esac
    ;;
  *) echo "pg-cluster: unknown command $command" >&2; exit 2 ;;
esac
