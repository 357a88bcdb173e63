#!/usr/bin/env bash
# Starts and stops throw-away PostgreSQL servers for the tests: a primary and
# a streaming standby made from it with pg_basebackup, in a fresh temporary
# folder, listening on 127.0.0.1 at ports found free when they start and on
# Unix sockets in that folder.
#
#   pg-cluster.sh start STATE [--no-standby] [--tls]   writes STATE, a file of KEY=VALUE lines:
#       ROOT       the folder of both servers (removed by stop)
#       PRIMARY    libpq connection string of the primary's postgres database
#       STANDBY    the same for the standby (empty with --no-standby)
#       PRIMARY_PORT, STANDBY_PORT, PRIMARY_DATA, STANDBY_DATA
#       with --tls, the servers take TLS (ssl = on) with a certificate for
#       "localhost" signed by a certificate authority made here:
#       CA_FILE    that authority's certificate
#       OTHER_CA_FILE  the certificate of another authority, which signed nothing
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

# A key and certificate: self-signed, or with CA the authority that signs one
# for the name "localhost".
certificate() {  # NAME SUBJECT [CA]
  local name=$1 subject=$2 ca=${3:-}
  if [ -z "$ca" ]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "$subject" -keyout "$name.key" -out "$name.crt" 2>/dev/null
  else
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -subj "$subject" -keyout "$name.key" -out "$name.csr" 2>/dev/null
    printf 'subjectAltName = DNS:localhost\n' >"$name.ext"
    openssl x509 -req -in "$name.csr" -CA "$ca.crt" -CAkey "$ca.key" -CAcreateserial -days 2 \
      -extfile "$name.ext" -out "$name.crt" 2>/dev/null
  fi
}

# The certificates, and the primary's configuration that turns TLS on; the
# standby copies both with the primary's data.
setup_tls() {
  mkdir -p "$ROOT/certs"
  (
    cd "$ROOT/certs"
    certificate ca "/CN=Kelbo test CA"
    certificate other-ca "/CN=Kelbo other test CA"
    certificate server "/CN=localhost" ca
  )
  chmod 755 "$ROOT/certs"
  chmod 644 "$ROOT/certs"/*.crt
  # The server reads its key only when no one else may.
  install -m 600 "$ROOT/certs/server.key" "$ROOT/primary/server.key"
  install -m 644 "$ROOT/certs/server.crt" "$ROOT/primary/server.crt"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$ROOT/primary/server.key" "$ROOT/primary/server.crt"; fi
  printf "ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n" >>"$ROOT/primary/postgresql.conf"
  {
    echo "CA_FILE=$ROOT/certs/ca.crt"
    echo "OTHER_CA_FILE=$ROOT/certs/other-ca.crt"
  } >>"$state"
}

conninfo() { echo "host=127.0.0.1 port=$1 user=kelbo password=$PASSWORD dbname=postgres connect_timeout=10"; }

start() {
  local standby=1 tls=0 option
  for option in "${@:3}"; do
    case "$option" in
      --no-standby) standby=0 ;;
      --tls) tls=1 ;;
      *) echo "pg-cluster: unknown option $option" >&2; exit 2 ;;
    esac
  done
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
  if [ "$tls" -eq 1 ]; then setup_tls; fi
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
  echo "pg-cluster: primary on 127.0.0.1:$primary_port${standby_port:+, standby on 127.0.0.1:$standby_port}$([ "$tls" -eq 0 ] || echo ', with TLS')"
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
