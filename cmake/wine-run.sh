#!/bin/sh
# Runs Windows programs of a cross build under Wine, in a prefix of the build's
# own, and starts and stops that prefix's Wine server.
#
#   wine-run.sh PREFIX --start            boot the prefix once, start its server
#   wine-run.sh PREFIX --stop             stop its server and every process in it
#   wine-run.sh PREFIX PROGRAM ARGS...    run a program (starting the server first)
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
      if ! wineboot -i </dev/null >>"$log" 2>&1 9>&-; then
        echo "wine-run.sh: wineboot failed for $prefix; see $log" >&2
        exit 1
      fi
      touch "$prefix/.kelbo-booted"
    elif [ "$fresh" = 1 ]; then
      # A new server starts the prefix's services with the first program;
      # that is done here, so that they do not inherit a program's output.
      wineboot </dev/null >>"$log" 2>&1 9>&- || true
    fi
  ) 9>"$prefix.lock"
}

case "$1" in
  --start)
    start
    # The prefix must run a program, not just exist.
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || {
      echo "wine-run.sh: Wine cannot run programs in $prefix; see $prefix.log" >&2
      exit 1
    }
    ;;
  --stop)
    wine_command wineserver
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    start
    exec wine "$@"
    ;;
esac
