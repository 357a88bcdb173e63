#!/usr/bin/env bash
# Runs scripts/pg-cluster.sh on the host for the tests that run under Wine.
# A Windows program cannot see how a Unix program it starts ends (Wine
# reports exit status 0 for it whatever it returned), so such a test asks
# this agent instead, through files, and waits for the answer.
#
#   host-agent.sh start DIR   starts the agent in the background, serving DIR
#   host-agent.sh stop DIR    stops it, then every cluster whose state file a
#                             request named and that is still running
#
# A request is DIR/NAME.request: the arguments of pg-cluster.sh, one a line,
# written under another name and renamed, so that the agent reads it whole.
# The agent answers with DIR/NAME.output (what the script printed) and then
# DIR/NAME.status (its exit status), each complete once it is there.  Only
# pg-cluster.sh's own commands, on state files in DIR's parent folder (the
# build's), are run.
set -euo pipefail

command=${1:?usage: host-agent.sh start|stop DIR}
dir=$(realpath -m "${2:?usage: host-agent.sh start|stop DIR}")
states=$(dirname "$dir")
cluster=$(cd "$(dirname "$0")/../.." && pwd)/scripts/pg-cluster.sh
# The agent ends by itself after this long, should the stop never come.
lifetime=${KELBO_HOST_AGENT_LIFETIME:-7200}

answer() {  # NAME: runs the taken request and writes the answer
  local name=$1 status=0 state=""
  local -a arguments
  mapfile -t arguments <"$name.taken"
  if [ "${#arguments[@]}" -ge 2 ]; then state=$(realpath -m -- "${arguments[1]}"); fi
  case "${arguments[0]:-}" in
    start | stop | stop-server) ;;
    *) state="" ;;
  esac
  if [ -n "$state" ] && [ "${state#"$states"/}" != "$state" ]; then
    if [ "${arguments[0]}" = start ]; then printf '%s\n' "$state" >>"$dir/started"; fi
    arguments[1]=$state
    bash "$cluster" "${arguments[@]}" >"$name.output" 2>&1 </dev/null || status=$?
  else
    echo "host-agent: refused: pg-cluster.sh ${arguments[*]} (only its commands, on a state file in $states)" \
      >"$name.output"
    status=2
  fi
  echo "$status" >"$name.status.tmp"
  mv "$name.status.tmp" "$name.status"
  rm -f "$name.taken"
}

serve() {
  local request name end=$((SECONDS + lifetime))
  while [ -e "$dir/agent.pid" ] && [ "$SECONDS" -lt "$end" ]; do
    for request in "$dir"/*.request; do
      [ -e "$request" ] || continue
      name=${request%.request}
      mv "$request" "$name.taken" 2>/dev/null || continue
      # Requests of tests that run side by side are served side by side.
      answer "$name" &
    done
    sleep 0.05
  done
  wait
}

case "$command" in
  start)
    if [ -f "$dir/agent.pid" ]; then bash "$0" stop "$dir" || true; fi
    mkdir -p "$dir"
    rm -f "$dir"/*.request "$dir"/*.taken "$dir"/*.output "$dir"/*.status "$dir/started"
    # Away from the test runner's output, which it would otherwise hold open.
    setsid bash "$0" serve "$dir" </dev/null >"$dir/agent.log" 2>&1 &
    echo $! >"$dir/agent.pid"
    echo "host-agent: serving $dir (process $!)"
    ;;
  serve)
    serve
    ;;
  stop)
    if [ -f "$dir/agent.pid" ]; then
      pid=$(cat "$dir/agent.pid")
      rm -f "$dir/agent.pid"
      for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    # Clusters that a test started and did not stop (it failed, or was
    # killed at its timeout).
    if [ -f "$dir/started" ]; then
      sort -u "$dir/started" | while IFS= read -r state; do
        if [ -f "$state" ]; then bash "$cluster" stop "$state" || true; fi
      done
      rm -f "$dir/started"
    fi
    ;;
  *)
    echo "host-agent: unknown command $command" >&2
    exit 2
    ;;
esac
