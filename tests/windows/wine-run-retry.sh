#!/usr/bin/env bash
# cmake/wine-run.sh --retry-silent against a stand-in for Wine that fails the
# way Wine does when it cannot start a program: at once, printing nothing.
# Such a run is retried at most twice, saying so; a run that printed
# something, or ran long, or succeeded, is not; output and status pass
# through.
#
#   wine-run-retry.sh WINE_RUN
set -euo pipefail
wine_run=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/prefix"
touch "$work/prefix/.kelbo-booted"
# A server that is already running answers -p with status 2, as Wine's does.
printf '#!/bin/sh\nexit 2\n' >"$work/bin/wineserver"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineboot"
# The stand-in fails silently as many times as $work/silent holds, then runs
# the program named by its first argument: a shell snippet.
cat >"$work/bin/wine" <<'EOF'
#!/bin/sh
count=$(cat "$STANDIN/silent")
echo run >>"$STANDIN/runs"
if [ "$count" -gt 0 ]; then
  echo $((count - 1)) >"$STANDIN/silent"
  exit 53
fi
exec sh -c "$1"
EOF
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" STANDIN="$work"

failures=0
# CASE SILENT_FAILURES SNIPPET EXPECTED_STATUS EXPECTED_RUNS EXPECTED_STDOUT STDERR_PATTERN
# (a pattern of "-": nothing on standard error)
check() {
  local name=$1 silent=$2 snippet=$3 want_status=$4 want_runs=$5 want_out=$6 err_pattern=$7 status=0
  echo "$silent" >"$work/silent"
  : >"$work/runs"
  "$wine_run" "$work/prefix" --retry-silent "$snippet" >"$work/out" 2>"$work/err" || status=$?
  local runs
  runs=$(wc -l <"$work/runs")
  if [ "$status" != "$want_status" ] || [ "$runs" != "$want_runs" ] || [ "$(cat "$work/out")" != "$want_out" ] ||
     { [ "$err_pattern" = - ] && [ -s "$work/err" ]; } ||
     { [ "$err_pattern" != - ] && ! grep -Eq -- "$err_pattern" "$work/err"; }; then
    echo "$name: status $status (want $want_status), $runs runs (want $want_runs)," \
         "stdout '$(cat "$work/out")' (want '$want_out'), stderr '$(cat "$work/err")' (want /$err_pattern/)" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check "a run that succeeds is run once, its output and status kept" 0 'echo out; echo err >&2' 0 1 out '^err$'
check "a failure that prints is the program's own: not retried" 0 'echo reason >&2; exit 3' 3 1 '' '^reason$'
check "a failure that prints only on stdout is not retried either" 0 'echo partial; exit 4' 4 1 partial -
check "a silent failure of its own, long enough, is not retried" 0 'sleep 11; exit 5' 5 1 '' -
check "two silent failures at the start are retried and said" 2 'echo finally' 0 3 finally \
  'exited with status 53 after [0-9]+ ms and printed nothing; running it again \(3 of 3\)'
check "silent failures are retried twice at most" 5 'echo never' 53 3 '' 'printing nothing, 3 times; giving up'

if [ "$failures" -ne 0 ]; then
  echo "$failures cases of wine-run.sh --retry-silent failed" >&2
  exit 1
fi
