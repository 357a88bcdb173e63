#!/usr/bin/env bash
# Starts and stops a throw-away highly available PostgreSQL historian server
# for the tests, built as operators run one: three PostgreSQL nodes under
# Patroni, which agree on the leader through Patroni's built-in Raft (no
# separate consensus store to run), HAProxy in front of them with one port
# for the primary and one for the standbys, health checked from Patroni's
# REST API, and PgBouncer in transaction pooling mode in front of the standby
# port. Everything listens on 127.0.0.1 at ports found free at start, in a
# fresh temporary folder.
#
#   pg-ha.sh start STATE           writes STATE, a file of KEY=VALUE lines:
#       ROOT                 the folder of everything (removed by stop)
#       PRIMARY, STANDBY     libpq connection strings of the postgres database
#                            through HAProxy's primary and standby ports
#       PGBOUNCER            the same through PgBouncer (to the standbys)
#       PGBOUNCER_ADMIN      PgBouncer's admin console (database pgbouncer)
#       PRIMARY_PORT, STANDBY_PORT, PGBOUNCER_PORT
#       NODES                the nodes' names; for each node N (node1...):
#       N_PG_PORT, N_REST_PORT, N_RAFT_PORT, N_DATA, N_PID (Patroni's)
#       HAPROXY_PID, PGBOUNCER_PID
#   pg-ha.sh stop STATE            stops all of it and removes ROOT and STATE
#                                  (without STATE there is nothing to stop)
#   pg-ha.sh leader STATE          prints the leader's name and PostgreSQL port
#   pg-ha.sh kill-leader STATE [patroni|postgres]
#                                  SIGKILLs the leader's Patroni (default) or
#                                  its postmaster; prints the node's name
#   pg-ha.sh start-node STATE NAME starts a node's Patroni again (after a kill)
#   pg-ha.sh wait-healthy STATE [SECONDS]
#                                  waits (default 120 s) until a leader and two
#                                  streaming replicas are behind HAProxy
# KELBO_HA_MAX_CLIENTS sets PgBouncer's max_client_conn (default 200), for a
# load of more hosts.
#
# PostgreSQL refuses to run as root and PgBouncer too: as root everything
# runs as the system user "postgres" that Debian's package makes; as anyone
# else, as that user. The superuser is "kelbo" with the password in PASSWORD
# below, checked (scram-sha-256) on every TCP connection, as pg-cluster.sh
# does; Patroni's replication and rewind users have the same password.
set -euo pipefail

PASSWORD='kelbo-test-secret'
# Failover in seconds rather than the half minute of Patroni's defaults: the
# leader key lives TTL seconds, each node looks every LOOP_WAIT seconds, and
# a store operation gives up after RETRY_TIMEOUT (TTL must cover
# LOOP_WAIT + 2 * RETRY_TIMEOUT).
TTL=10
LOOP_WAIT=2
RETRY_TIMEOUT=3
NODE_NAMES="node1 node2 node3"
# Debian's interpreter, which has Patroni's modules, whatever python3 the
# PATH finds first.
PYTHON=/usr/bin/python3

command=${1:?usage: pg-ha.sh start|stop|leader|kill-leader|start-node|wait-healthy STATE}
state=${2:?usage: pg-ha.sh start|stop|leader|kill-leader|start-node|wait-healthy STATE}

say() { echo "pg-ha: $*" >&2; }

# Seconds since an earlier EPOCHREALTIME, to a tenth.
elapsed() {
  local now=${EPOCHREALTIME/[.,]/} then=${1/[.,]/}
  local tenths=$(((now - then) / 100000))
  echo "$((tenths / 10)).$((tenths % 10))"
}

bindir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$dir" ] && [ -x "$dir/initdb" ]; then echo "$dir"; return; fi
  dirname "$(command -v initdb)"
}
BIN=$(bindir)

# The servers' programs by full path: the daemons live in /usr/sbin, which
# not every user's PATH holds.
program() {
  local found
  found=$(PATH="$PATH:/usr/sbin:/sbin" command -v "$1" 2>/dev/null) || {
    say "$1 is not installed (scripts/install-deps.sh installs it)"
    return 1
  }
  echo "$found"
}

is_root() { [ "$(id -u)" -eq 0 ]; }

# Starts a long-running server as the server user in a session of its own,
# so that neither a terminal's signals nor the caller's end reach it, with
# its output in LOG. Every step execs the next, so the process that $! names
# is the server itself: LAUNCHED is its PID.
launch() {  # log command...
  local log=$1
  shift
  if is_root; then
    (cd "$ROOT" && exec setsid setpriv --reuid=postgres --regid=postgres --init-groups -- \
      env TMPDIR="$ROOT" "$@") </dev/null >>"$log" 2>&1 &
  else
    (cd "$ROOT" && exec setsid env TMPDIR="$ROOT" "$@") </dev/null >>"$log" 2>&1 &
  fi
  LAUNCHED=$!
  disown "$LAUNCHED" 2>/dev/null || true
  # Until the fork has become the command, the PID is not yet recognisably ours.
  local deadline=$((SECONDS + 5))
  while [ -e "/proc/$LAUNCHED" ] && ! ours "$LAUNCHED" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
}

# A port nothing listens on now and that this start has not handed out yet;
# the server that gets it may still lose it to another program, and is then
# started again on other ports. Ports below the kernel's range for outgoing
# connections are taken first: a port in that range can be bound by any
# client's connection at any time, which no probe sees coming.
TAKEN=" "
PORT_LOW=20000
PORT_SPAN=40000
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || ephemeral_low=0
if [ "${ephemeral_low:-0}" -gt $((PORT_LOW + 2000)) ]; then PORT_SPAN=$((ephemeral_low - PORT_LOW)); fi
free_port() {
  local port
  while :; do
    port=$((PORT_LOW + RANDOM % PORT_SPAN))
    case "$TAKEN" in *" $port "*) continue ;; esac
    if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then
      TAKEN="$TAKEN$port "
      PORT=$port
      return
    fi
  done
}

listening() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

read_state() {
  [ -f "$state" ] || { say "no state file $state"; exit 1; }
  # shellcheck disable=SC1090
  source "$state"
}

record() { printf '%s\n' "$@" >>"$state"; }

conninfo() { echo "host=127.0.0.1 port=$1 user=kelbo password=$PASSWORD dbname=${2:-postgres} connect_timeout=5"; }

# The first column of the first row of a query, or nothing when it fails.
query() {  # port sql [database]
  PGPASSWORD=$PASSWORD "$BIN/psql" "host=127.0.0.1 port=$1 user=kelbo dbname=${3:-postgres} connect_timeout=3" \
    -XAtqc "$2" 2>/dev/null || true
}

node_var() { local name="${1}_$2"; echo "${!name:-}"; }

# Whether PID is a live process started from ROOT: a PID that the system has
# handed to some other program since is left alone.
ours() {  # pid
  local pid=$1 args=()
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  mapfile -d '' args <"/proc/$pid/cmdline" 2>/dev/null || return 1
  case "${args[*]}" in *"$ROOT/"*) return 0 ;; esac
  return 1
}

postmaster_pid() {  # data
  if [ -f "$1/postmaster.pid" ]; then head -n 1 "$1/postmaster.pid" 2>/dev/null || true; fi
}

wait_gone() {  # seconds pid...
  local deadline=$((SECONDS + $1)) pid alive
  shift
  while :; do
    alive=0
    for pid in "$@"; do ours "$pid" && alive=1; done
    [ "$alive" -eq 0 ] && return 0
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# ---- Patroni's REST API and HAProxy's statistics -------------------------

# One line "name role state port" for each member, from the first REST API
# of PORTS that answers.
members() {  # rest_port...
  "$PYTHON" - "$@" <<'PY'
import json, sys, urllib.request
for port in sys.argv[1:]:
    try:
        with urllib.request.urlopen("http://127.0.0.1:%s/cluster" % port, timeout=2) as response:
            cluster = json.load(response)
    except Exception:
        continue
    for m in cluster.get("members", []):
        print(m.get("name"), m.get("role"), m.get("state"), m.get("port"))
    break
PY
}

# One line "proxy server status" for each server of HAProxy's proxies.
haproxy_servers() {
  "$PYTHON" - "$ROOT/haproxy.sock" <<'PY'
import csv, socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
try:
    s.connect(sys.argv[1])
    s.sendall(b"show stat\n")
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
except OSError:
    sys.exit(0)
lines = data.decode().lstrip("# ").splitlines()
for row in csv.DictReader(lines):
    if row.get("svname") not in ("FRONTEND", "BACKEND", None):
        print(row["pxname"], row["svname"], row["status"])
PY
}

rest_ports() {
  local n
  for n in $NODES; do node_var "$n" REST_PORT; done
}

# shellcheck disable=SC2046  # one argument per port
leader_line() { members $(rest_ports) | awk '$2 == "leader" && $3 == "running" { print $1, $4; exit }'; }

# What is not yet healthy, or nothing: a running leader that two replicas
# stream from, and behind HAProxy the leader alone on the primary port and
# both replicas on the standby port.
unhealthy() {
  local leader name port streaming n up
  leader=$(leader_line)
  [ -n "$leader" ] || { echo "no leader"; return; }
  name=${leader% *}
  port=${leader#* }
  streaming=$(query "$port" "SELECT string_agg(application_name, ' ' ORDER BY application_name)
                               FROM pg_stat_replication WHERE state = 'streaming'")
  for n in $NODES; do
    [ "$n" = "$name" ] && continue
    case " $streaming " in *" $n "*) ;; *) echo "$n does not stream from the leader $name"; return ;; esac
  done
  [ -n "${HAPROXY_PID:-}" ] || return 0
  up=$(haproxy_servers | awk '$3 == "UP" { print $1 ":" $2 }' | sort | tr '\n' ' ')
  local expected="primary:$name "
  for n in $NODES; do [ "$n" != "$name" ] && expected="${expected}standby:$n "; done
  expected=$(echo "$expected" | tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$up" = "$expected" ] || echo "HAProxy has up: ${up:-nothing}; wants $expected"
}

wait_healthy() {  # seconds
  local deadline=$((SECONDS + $1)) reason
  while :; do
    reason=$(unhealthy)
    [ -z "$reason" ] && return 0
    if [ "$SECONDS" -ge "$deadline" ]; then
      say "not healthy after $1 s: $reason"
      return 1
    fi
    sleep 0.5
  done
}

# ---- starting -------------------------------------------------------------

write_patroni_config() {  # name index
  local name=$1 dir="$ROOT/$1" partners="" n
  for n in $NODES; do
    [ "$n" = "$name" ] || partners="$partners    - 127.0.0.1:$(node_var "$n" RAFT_PORT)"$'\n'
  done
  mkdir -p "$dir"
  cat >"$dir/patroni.yml" <<YAML
scope: kelbo-ha
name: $name
restapi:
  listen: 127.0.0.1:$(node_var "$name" REST_PORT)
  connect_address: 127.0.0.1:$(node_var "$name" REST_PORT)
  # Reads (and HAProxy's checks) are open; what changes the cluster is not.
  authentication:
    username: kelbo
    password: $PASSWORD
raft:
  data_dir: $dir/raft
  self_addr: 127.0.0.1:$(node_var "$name" RAFT_PORT)
  partner_addrs:
$partners
bootstrap:
  dcs:
    ttl: $TTL
    loop_wait: $LOOP_WAIT
    retry_timeout: $RETRY_TIMEOUT
    maximum_lag_on_failover: 1048576
    postgresql:
      use_pg_rewind: true
      use_slots: true
      parameters:
        wal_log_hints: "on"
        hot_standby: "on"
        max_connections: 200
        max_wal_senders: 10
        max_replication_slots: 10
        wal_keep_size: 64MB
        fsync: "off"
        synchronous_commit: "off"
        full_page_writes: "off"
  # Small WAL files: the nodes write less than a tenth of the default 16 MB
  # segments' worth before the tests' first row.
  initdb:
    - encoding: UTF8
    - locale: C.UTF-8
    - wal-segsize: "1"
postgresql:
  listen: 127.0.0.1:$(node_var "$name" PG_PORT)
  connect_address: 127.0.0.1:$(node_var "$name" PG_PORT)
  data_dir: $dir/data
  bin_dir: $BIN
  pgpass: $dir/pgpass
  # A former leader that cannot be rewound is cloned again, so that it
  # always rejoins.
  remove_data_directory_on_rewind_failure: true
  remove_data_directory_on_diverged_timelines: true
  # Throw-away copies: nothing is flushed to disk, as with fsync off.
  basebackup:
    - checkpoint: fast
    - no-sync
  authentication:
    superuser:
      username: kelbo
      password: $PASSWORD
    replication:
      username: replicator
      password: $PASSWORD
    rewind:
      username: rewinder
      password: $PASSWORD
  pg_hba:
    - local all all trust
    - host replication replicator 127.0.0.1/32 scram-sha-256
    - host all all 127.0.0.1/32 scram-sha-256
  parameters:
    unix_socket_directories: $dir
    password_encryption: scram-sha-256
    logging_collector: "on"
    log_directory: $dir/log
    log_min_messages: warning
YAML
  chmod 700 "$dir"
  chmod 600 "$dir/patroni.yml"
  is_root && chown -R postgres:postgres "$dir"
  return 0
}

start_patroni() {  # name
  local name=$1 var="${1}_PID"
  PATRONI=${PATRONI:-$(program patroni)}
  launch "$ROOT/$name/patroni.log" "$PATRONI" "$ROOT/$name/patroni.yml"
  printf -v "$var" '%s' "$LAUNCHED"
  record "$var=$LAUNCHED"
}

# Why the nodes' start went wrong for good, or nothing while it may still
# come right: a Patroni that ended, or a port another program took.
nodes_failed() {
  local n pid
  for n in $NODES; do
    pid=$(node_var "$n" PID)
    ours "$pid" || { echo "the Patroni of $n ended"; return; }
    if grep -qsE 'Address already in use|could not bind' "$ROOT/$n/patroni.log" "$ROOT/$n"/log/*; then
      echo "$n lost a port to another program"
      return
    fi
  done
}

# The data goes with the folder, so nothing is shut down in order: the
# Patronis end first, so that none starts or promotes a server while the
# others go, then each postmaster stops at once (an immediate shutdown).
stop_nodes() {
  local n pids=() pid
  for n in $NODES; do
    pid=$(node_var "$n" PID)
    if ours "$pid"; then kill -KILL "$pid" 2>/dev/null || true; pids+=("$pid"); fi
  done
  [ ${#pids[@]} -eq 0 ] || wait_gone 10 "${pids[@]}" || true
  pids=()
  for n in $NODES; do
    pid=$(postmaster_pid "$ROOT/$n/data")
    if ours "$pid"; then kill -QUIT "$pid" 2>/dev/null || true; pids+=("$pid"); fi
  done
  if [ ${#pids[@]} -gt 0 ] && ! wait_gone 15 "${pids[@]}"; then
    for pid in "${pids[@]}"; do ours "$pid" && kill -KILL "$pid" 2>/dev/null; done
    wait_gone 5 "${pids[@]}" || true
  fi
  return 0
}

start_nodes() {
  local attempt n reason deadline
  for attempt in 1 2 3; do
    for n in $NODES; do
      free_port; record "${n}_PG_PORT=$PORT"
      free_port; record "${n}_REST_PORT=$PORT"
      free_port; record "${n}_RAFT_PORT=$PORT"
      record "${n}_DATA=$ROOT/$n/data"
    done
    read_state
    for n in $NODES; do write_patroni_config "$n"; done
    for n in $NODES; do start_patroni "$n"; done
    deadline=$((SECONDS + 150))
    while :; do
      reason=$(nodes_failed)
      [ -z "$reason" ] && reason=$(unhealthy)
      [ -z "$reason" ] && return 0
      case "$reason" in
        *ended*|*"lost a port"*) break ;;
      esac
      if [ "$SECONDS" -ge "$deadline" ]; then reason="not healthy after 150 s: $reason"; break; fi
      sleep 0.5
    done
    say "attempt $attempt: $reason; the logs:"
    for n in $NODES; do tail -n 40 "$ROOT/$n/patroni.log" >&2 2>/dev/null || true; done
    stop_nodes
    for n in $NODES; do rm -rf "${ROOT:?}/$n"; done
  done
  say "the nodes did not start"
  return 1
}

write_haproxy_config() {  # primary_port standby_port
  local servers_primary="" servers_standby="" n line
  for n in $NODES; do
    line="    server $n 127.0.0.1:$(node_var "$n" PG_PORT) maxconn 100 check port $(node_var "$n" REST_PORT)"
    servers_primary="$servers_primary$line"$'\n'
    servers_standby="$servers_standby$line"$'\n'
  done
  cat >"$ROOT/haproxy.cfg" <<CFG
global
    maxconn 400
    stats socket $ROOT/haproxy.sock mode 600 level admin

defaults
    mode tcp
    retries 2
    timeout client 30m
    timeout connect 2s
    timeout server 30m
    timeout check 2s

# Only the node whose Patroni holds the leader key answers 200 on /primary,
# and only running replicas on /replica: a node whose Patroni is gone fails
# both, whatever its PostgreSQL still does.
listen primary
    bind 127.0.0.1:$1
    option httpchk OPTIONS /primary
    http-check expect status 200
    default-server inter 1s fastinter 500ms fall 2 rise 1 on-marked-down shutdown-sessions
$servers_primary
listen standby
    bind 127.0.0.1:$2
    balance roundrobin
    option httpchk OPTIONS /replica
    http-check expect status 200
    default-server inter 1s fastinter 500ms fall 2 rise 1 on-marked-down shutdown-sessions
$servers_standby
CFG
  is_root && chown postgres:postgres "$ROOT/haproxy.cfg"
  return 0
}

# Starts a server that binds the ports given and ends at once when it cannot:
# tried again on other ports when it ends, or does not listen within 10 s.
start_listener() {  # what log pid_var ports_function
  local what=$1 log=$2 pid_var=$3 configure=$4 attempt deadline
  for attempt in 1 2 3 4 5; do
    "$configure"
    launch "$log" "${LISTENER_COMMAND[@]}"
    deadline=$((SECONDS + 10))
    while ours "$LAUNCHED" && [ "$SECONDS" -lt "$deadline" ]; do
      if all_listening; then
        printf -v "$pid_var" '%s' "$LAUNCHED"
        record "$pid_var=$LAUNCHED"
        return 0
      fi
      sleep 0.1
    done
    ours "$LAUNCHED" && kill -KILL "$LAUNCHED" 2>/dev/null
    say "$what did not start (attempt $attempt); its log:"
    cat "$log" >&2 || true
  done
  return 1
}

configure_haproxy() {
  free_port; PRIMARY_PORT=$PORT
  free_port; STANDBY_PORT=$PORT
  write_haproxy_config "$PRIMARY_PORT" "$STANDBY_PORT"
  LISTENER_COMMAND=("$HAPROXY" -db -f "$ROOT/haproxy.cfg")
  LISTEN_PORTS="$PRIMARY_PORT $STANDBY_PORT"
}

configure_pgbouncer() {
  free_port; PGBOUNCER_PORT=$PORT
  local dir="$ROOT/pgbouncer"
  cat >"$dir/pgbouncer.ini" <<INI
[databases]
; every database, on whichever standby HAProxy picks
* = host=127.0.0.1 port=$STANDBY_PORT

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $PGBOUNCER_PORT
unix_socket_dir =
pool_mode = transaction
auth_type = scram-sha-256
auth_file = $dir/userlist.txt
admin_users = kelbo
max_client_conn = ${KELBO_HA_MAX_CLIENTS:-200}
default_pool_size = 20
logfile = $dir/pgbouncer.log
ignore_startup_parameters = extra_float_digits
server_login_retry = 1
INI
  is_root && chown -R postgres:postgres "$dir"
  LISTENER_COMMAND=("$PGBOUNCER" "$dir/pgbouncer.ini")
  LISTEN_PORTS="$PGBOUNCER_PORT"
}

all_listening() {
  local port
  for port in $LISTEN_PORTS; do listening "$port" || return 1; done
}

# PgBouncer checks clients against the same SCRAM secret the servers keep, so
# no password is written in clear: with it PgBouncer also logs in to the
# servers for a client that logged in to it with SCRAM.
write_userlist() {
  local secret
  secret=$(query "$PRIMARY_PORT" "SELECT rolpassword FROM pg_authid WHERE rolname = 'kelbo'")
  case "$secret" in SCRAM-SHA-256\$*) ;; *) say "no SCRAM secret for kelbo"; return 1 ;; esac
  mkdir -p "$ROOT/pgbouncer"
  printf '"kelbo" "%s"\n' "$secret" >"$ROOT/pgbouncer/userlist.txt"
  chmod 600 "$ROOT/pgbouncer/userlist.txt"
}

start() {
  local started=$EPOCHREALTIME nodes_up
  PATRONI=$(program patroni)
  HAPROXY=$(program haproxy)
  PGBOUNCER=$(program pgbouncer)
  [ -x "$PYTHON" ] || { say "no $PYTHON, which Patroni runs on"; exit 1; }
  if [ -f "$state" ]; then (stop) || true; fi
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kelbo-ha-XXXXXX")
  chmod 755 "$ROOT"
  is_root && chown postgres:postgres "$ROOT"
  # Written first, so that stop finds the folder whatever fails below.
  echo "ROOT=$ROOT" >"$state"
  record "NODES='$NODE_NAMES'"
  NODES=$NODE_NAMES
  STARTED=0
  trap 'if [ "$STARTED" = 0 ]; then say "start failed; stopping what started"; stop; fi' EXIT

  start_nodes
  nodes_up=$(elapsed "$started")
  start_listener HAProxy "$ROOT/haproxy.log" HAPROXY_PID configure_haproxy
  record "PRIMARY_PORT=$PRIMARY_PORT" "STANDBY_PORT=$STANDBY_PORT"
  wait_healthy 60
  write_userlist
  start_listener PgBouncer "$ROOT/pgbouncer/stderr.log" PGBOUNCER_PID configure_pgbouncer
  record "PGBOUNCER_PORT=$PGBOUNCER_PORT" \
    "PRIMARY='$(conninfo "$PRIMARY_PORT")'" \
    "STANDBY='$(conninfo "$STANDBY_PORT")'" \
    "PGBOUNCER='$(conninfo "$PGBOUNCER_PORT")'" \
    "PGBOUNCER_ADMIN='$(conninfo "$PGBOUNCER_PORT" pgbouncer)'"
  STARTED=1
  say "leader $(leader_line); primary on 127.0.0.1:$PRIMARY_PORT, standbys on 127.0.0.1:$STANDBY_PORT," \
    "PgBouncer on 127.0.0.1:$PGBOUNCER_PORT; nodes healthy after $nodes_up s," \
    "started in $(elapsed "$started") s"
}

# ---- stopping -------------------------------------------------------------

stop() {
  local started=$EPOCHREALTIME pid pids=()
  # A start that failed has stopped what it started already.
  if [ ! -f "$state" ]; then say "nothing to stop: no state file $state"; return 0; fi
  read_state
  NODES=${NODES:-$NODE_NAMES}
  for pid in "${PGBOUNCER_PID:-}" "${HAPROXY_PID:-}"; do
    if ours "$pid"; then kill -TERM "$pid" 2>/dev/null || true; pids+=("$pid"); fi
  done
  [ ${#pids[@]} -gt 0 ] && { wait_gone 10 "${pids[@]}" || for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done; }
  stop_nodes
  # Anything else still running from the folder (a clone or rewind that a
  # killed Patroni started) is this start's too.
  local entry left=()
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] || ! ours "$pid" || left+=("$pid")
  done
  if [ ${#left[@]} -gt 0 ]; then
    say "still running from $ROOT: ${left[*]}"
    kill -KILL "${left[@]}" 2>/dev/null || true
    wait_gone 5 "${left[@]}" || true
  fi
  case "$ROOT" in
    */kelbo-ha-*) rm -rf "$ROOT" ;;
  esac
  rm -f "$state"
  say "stopped in $(elapsed "$started") s"
}

# ---- for the tests --------------------------------------------------------

kill_leader() {  # patroni|postgres
  local what=${1:-patroni} leader name pid
  leader=$(leader_line)
  [ -n "$leader" ] || { say "no leader to kill"; exit 1; }
  name=${leader% *}
  case "$what" in
    patroni) pid=$(node_var "$name" PID) ;;
    postgres) pid=$(postmaster_pid "$(node_var "$name" DATA)") ;;
    *) say "kill-leader STATE [patroni|postgres]"; exit 2 ;;
  esac
  ours "$pid" || { say "the $what of $name is not running"; exit 1; }
  kill -KILL "$pid"
  echo "$name"
}

start_node() {  # name
  local name=${1:?start-node STATE NAME}
  case " $NODES " in *" $name "*) ;; *) say "no node $name"; exit 2 ;; esac
  if ours "$(node_var "$name" PID)"; then say "$name is running"; return 0; fi
  start_patroni "$name"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  leader)
    read_state
    line=$(leader_line)
    [ -n "$line" ] || { say "no leader"; exit 1; }
    echo "$line"
    ;;
  kill-leader) read_state; kill_leader "${3:-patroni}" ;;
  start-node) read_state; start_node "${3:-}" ;;
  wait-healthy) read_state; wait_healthy "${3:-120}" ;;
  *) say "unknown command $command"; exit 2 ;;
esac
