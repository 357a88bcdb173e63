#!/usr/bin/env bash
# The libpq probe (a Windows program, under Wine) against a PostgreSQL server
# on loopback with TLS, its certificate for "localhost" signed by a CA made
# here.
#
#   libpq-probe.sh start DIR      start the server with TLS (scripts/pg-cluster.sh --tls)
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

start() {
  rm -rf "$dir"
  mkdir -p "$dir"
  # The cluster script makes the authorities and the server's certificate.
  bash "$cluster" start "$state" --no-standby --tls
  # shellcheck disable=SC1090
  source "$state"
  for folder in "$in_code_page" "$outside_code_page"; do
    mkdir -p "$dir/$folder"
    cp "$CA_FILE" "$dir/$folder/ca.crt"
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
  ca=$(windows_path "$CA_FILE")
  local args expect want
  # What each case hands the probe, what it must print, and its exit status.
  case "$case" in
    plain)        args=("host=127.0.0.1 $base sslmode=disable")
                  expect='^connected: .*answer 42, ssl off$' want=0 ;;
    verify_full)  args=("$by_name" ansi "$ca")
                  expect='^connected: .*answer 42, ssl on \(TLS' want=0 ;;
    wrong_host)   args=("host=127.0.0.1 $base sslmode=verify-full" ansi "$ca")
                  expect='^refused: .*server certificate for "localhost".* does not match host name "127.0.0.1"' want=1 ;;
    wrong_ca)     args=("$by_name" ansi "$(windows_path "$OTHER_CA_FILE")")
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
