#!/usr/bin/env bash
# The libpq probe (a Windows program, under Wine) against a PostgreSQL server
# on loopback with TLS, its certificate for "localhost" signed by a CA made
# here.
#
#   libpq-probe.sh start DIR      start the server (scripts/pg-cluster.sh), make the certificates
#   libpq-probe.sh stop DIR       stop the server, remove DIR
#   libpq-probe.sh run DIR CASE WINE_RUN PREFIX PROBE    one case; fails unless it went as expected
set -euo pipefail

command=${1:?usage: libpq-probe.sh start|stop|run DIR ...}
dir=${2:?usage: libpq-probe.sh start|stop|run DIR ...}
cluster=$(cd "$(dirname "$0")/../.." && pwd)/scripts/pg-cluster.sh
state=$dir/cluster.env
# Certificate folders named with a letter of the ANSI code page (1252 here)
# and with letters outside it.
in_code_page="Zertifikate Grüße"
outside_code_page="証明書 сертификат"

psql_command() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$bin" ] && [ -x "$bin/psql" ]; then echo "$bin/psql"; else command -v psql; fi
}

certificate() {  # NAME SUBJECT [CA] - a key and certificate; self-signed without CA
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

start() {
  rm -rf "$dir"
  mkdir -p "$dir/certs"
  bash "$cluster" start "$state" --no-standby
  # shellcheck disable=SC1090
  source "$state"
  (
    cd "$dir/certs"
    certificate ca "/CN=Kelbo probe CA"
    certificate other-ca "/CN=Kelbo probe other CA"
    certificate server "/CN=localhost" ca
  )
  # The server reads its key only when no one else may.
  install -m 600 "$dir/certs/server.key" "$PRIMARY_DATA/server.key"
  install -m 644 "$dir/certs/server.crt" "$PRIMARY_DATA/server.crt"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$PRIMARY_DATA/server.key" "$PRIMARY_DATA/server.crt"; fi
  local psql
  psql=$(psql_command)
  "$psql" -q "$PRIMARY" -c "ALTER SYSTEM SET ssl = on" -c "ALTER SYSTEM SET ssl_cert_file = 'server.crt'" \
    -c "ALTER SYSTEM SET ssl_key_file = 'server.key'" -c "SELECT pg_reload_conf()" >/dev/null
  # The reload is asynchronous: wait until a new session gets TLS.
  local attempt
  for attempt in $(seq 50); do
    if [ "$("$psql" -At "$PRIMARY sslmode=require" -c 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()' \
           2>/dev/null)" = t ]; then
      break
    fi
    [ "$attempt" -lt 50 ] || { echo "libpq-probe: the server did not turn TLS on" >&2; exit 1; }
    sleep 0.1
  done
  for folder in "$in_code_page" "$outside_code_page"; do
    mkdir -p "$dir/$folder"
    cp "$dir/certs/ca.crt" "$dir/$folder/ca.crt"
  done
  echo "libpq-probe: server with TLS on 127.0.0.1:$PRIMARY_PORT"
}

stop() {
  if [ -f "$state" ]; then bash "$cluster" stop "$state"; fi
  rm -rf "$dir"
}

# The Windows form of a path under Wine's drive Z:, which is the Unix root.
windows_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

run() {
  local case=$1 wine_run=$2 prefix=$3 probe=$4
  # shellcheck disable=SC1090
  source "$state"
  local base="port=$PRIMARY_PORT user=kelbo password=kelbo-test-secret dbname=postgres connect_timeout=10"
  local by_name="host=localhost hostaddr=127.0.0.1 $base sslmode=verify-full"
  local ca
  ca=$(windows_path "$dir/certs/ca.crt")
  local args expect want
  # What each case hands the probe, what it must print, and its exit status.
  case "$case" in
    plain)        args=("host=127.0.0.1 $base sslmode=disable")
                  expect='^connected: .*answer 42, ssl off$' want=0 ;;
    verify_full)  args=("$by_name" ansi "$ca")
                  expect='^connected: .*answer 42, ssl on \(TLS' want=0 ;;
    wrong_host)   args=("host=127.0.0.1 $base sslmode=verify-full" ansi "$ca")
                  expect='^refused: .*server certificate for "localhost".* does not match host name "127.0.0.1"' want=1 ;;
    wrong_ca)     args=("$by_name" ansi "$(windows_path "$dir/certs/other-ca.crt")")
                  expect='^refused: .*certificate verify failed' want=1 ;;
    # The folder's name in the ANSI code page opens; the same name in UTF-8
    # names another file.
    path_ansi)    args=("$by_name" ansi "$(windows_path "$dir/$in_code_page/ca.crt")")
                  expect='^connected: .*ssl on \(TLS' want=0 ;;
    path_utf8)    args=("$by_name" utf8 "$(windows_path "$dir/$in_code_page/ca.crt")")
                  expect='^refused: .*root certificate file ".*" does not exist' want=1 ;;
    # A name the code page cannot write reaches libpq only by its short name.
    path_outside) args=("$by_name" ansi "$(windows_path "$dir/$outside_code_page/ca.crt")")
                  expect='cannot be written in code page' want=2 ;;
    path_short)   args=("$by_name" short "$(windows_path "$dir/$outside_code_page/ca.crt")")
                  expect='^connected: .*ssl on \(TLS' want=0 ;;
    *) echo "libpq-probe: unknown case $case" >&2; exit 2 ;;
  esac
  local output status=0
  # Wine reads the arguments in the Unix locale's encoding, and Windows
  # programs end their lines with CR LF.
  output=$(LC_ALL=C.UTF-8 "$wine_run" "$prefix" "$probe" "${args[@]}" 2>&1 | tr -d '\r') || status=$?
  printf '%s\n' "$output"
  if ! grep -Eq -- "$expect" <<<"$output" || [ "$status" != "$want" ]; then
    echo "libpq-probe: case $case: expected /$expect/ and exit status $want, got exit status $status" >&2
    exit 1
  fi
}

case "$command" in
  start) start ;;
  stop) stop ;;
  run) shift 2; run "$@" ;;
  *) echo "libpq-probe: unknown command $command" >&2; exit 2 ;;
esac
