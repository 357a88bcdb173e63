#!/bin/sh
# Runs Windows programs of a cross build under Wine, in a prefix of the build's
# own, and starts and stops that prefix's Wine server.
#
#   wine-run.sh PREFIX --start            boot the prefix once, start its server
#   wine-run.sh PREFIX --stop             stop its server and every process in it
#   wine-run.sh PREFIX PROGRAM ARGS...    run a program (starting the server first)
#   wine-run.sh PREFIX --retry-silent PROGRAM ARGS...
#                                         the same, and run it again, at most
#                                         twice, when it fails within seconds
#                                         having printed nothing, saying so
#
# The server and the helper processes that booting starts are given no output
# of ours: they outlive the program that started them, and a test runner
# waits for every process that holds its output open.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX --start | --stop | PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# A zone with daylight saving, so that local times differ between summer and
# winter; Wine takes its time zone from TZ.
if [ -z "${TZ:-}" ] && [ -e /usr/share/zoneinfo/Europe/Berlin ]; then
  export TZ=Europe/Berlin
fi

# Debian's Wine comes without its preloader, the part that reserves the
# addresses Windows programs expect before Linux maps anything there.  With
# the address space laid out at random, now and then (about one start in a
# thousand here) a mapping takes the page of the shared user data, and Wine
# gives up before the program runs: status 1 within a fraction of a second,
# its reason ("failed to map the shared user data: c0000018") hidden by
# WINEDEBUG=-all.  Without randomization each start gets the same layout,
# the one every run of the tests shows to work.  Where the system refuses to
# turn it off (a container's seccomp filter may), programs run as they are,
# and a test program that fails that way is run again (--retry-silent).
fixed_layout=""
if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
  fixed_layout="setarch $(uname -m) -R"
fi

wine_command() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "wine-run.sh: '$1' is not installed; Windows programs cannot run here" >&2
    exit 1
  fi
}

start() {
  wine_command wine
  wine_command wineserver
  wine_command wineboot
  mkdir -p "$prefix"
  log="$prefix.log"
  (
    # Parallel test runs boot the prefix once between them.
    flock 9
    # Started when none runs for this prefix (status 0); answers at once
    # otherwise.  Neither it nor what booting starts may keep the lock's
    # descriptor.
    fresh=0
    wineserver -p </dev/null >>"$log" 2>&1 9>&- && fresh=1
    if [ ! -e "$prefix/.kelbo-booted" ]; then
      if ! $fixed_layout wineboot -i </dev/null >>"$log" 2>&1 9>&-; then
        echo "wine-run.sh: wineboot failed for $prefix; see $log" >&2
        exit 1
      fi
      touch "$prefix/.kelbo-booted"
    elif [ "$fresh" = 1 ]; then
      # A new server starts the prefix's services with the first program;
      # that is done here, so that they do not inherit a program's output.
      $fixed_layout wineboot </dev/null >>"$log" 2>&1 9>&- || true
    fi
  ) 9>"$prefix.lock"
}

# A test program that fails within seconds having printed nothing did not
# reach its main: every program of the tests prints something once it runs
# (GoogleTest does, and so does every failure of the project's programs), so
# the failure is Wine's start (above), not the program's.  It is run again,
# at most twice, and the retry is said on standard error with the status it
# ended with.  A run that printed anything, or took longer, stands as it is.
# Both streams go on as they come; a copy of each only tells whether
# anything came.
run_retrying() {
  seen=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  trap 'rm -rf "$seen"' EXIT
  mkfifo "$seen/out.pipe" "$seen/err.pipe"
  attempt=1
  while :; do
    started=$(date +%s%N)
    tee "$seen/out" <"$seen/out.pipe" &
    out_copy=$!
    tee "$seen/err" <"$seen/err.pipe" >&2 &
    err_copy=$!
    status=0
    $fixed_layout wine "$@" >"$seen/out.pipe" 2>"$seen/err.pipe" || status=$?
    wait "$out_copy" "$err_copy" || true
    elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    if [ "$status" -eq 0 ] || [ -s "$seen/out" ] || [ -s "$seen/err" ] || [ "$elapsed_ms" -ge 10000 ]; then
      exit "$status"
    fi
    if [ "$attempt" -ge 3 ]; then
      echo "wine-run.sh: $1 failed with status $status, printing nothing, $attempt times; giving up" >&2
      exit "$status"
    fi
    attempt=$((attempt + 1))
    echo "wine-run.sh: $1 exited with status $status after $elapsed_ms ms and printed nothing;" \
         "running it again ($attempt of 3)" >&2
  done
}

case "$1" in
  --start)
    start
    # The prefix must run a program, not just exist.
    $fixed_layout wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || {
      echo "wine-run.sh: Wine cannot run programs in $prefix; see $prefix.log" >&2
      exit 1
    }
    ;;
  --stop)
    wine_command wineserver
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  --retry-silent)
    shift
    start
    run_retrying "$@"
    ;;
  *)
    start
    exec $fixed_layout wine "$@"
    ;;
esac
