#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
#   install-deps.sh              everything the tests need, with the PostgreSQL
#                                server that the server backend's tests start,
#                                and Patroni, HAProxy and PgBouncer for the
#                                highly available stack (scripts/pg-ha.sh)
#   install-deps.sh --build      only what a plain build needs (libpq for the
#                                server backend)
#   install-deps.sh --windows    the cross compiler for Windows, Wine to run
#                                its programs, GoogleTest's sources to build
#                                for it, the zone data Wine's clock uses, the
#                                PostgreSQL server and openssl tool that the
#                                libpq probe's tests use, and SQLite, libpq and
#                                OpenSSL for Windows, built once from Debian's
#                                source packages (scripts/windows-sqlite.sh,
#                                scripts/windows-libpq.sh)
#   install-deps.sh ... PKG...   those and further packages
set -euo pipefail

packages=(cmake ninja-build g++ binutils libgtest-dev libgmock-dev libsqlite3-dev nlohmann-json3-dev libpq-dev)
windows=0
case "${1:-}" in
  --build)
    shift
    ;;
  --windows)
    shift
    packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest tzdata util-linux
              tcl dpkg-dev libsqlite3-dev perl make postgresql openssl)
    windows=1
    ;;
  *)
    packages+=(clang libclang-rt-14-dev)
    # The pandas client's tests, run under Debian's own /usr/bin/python3.
    packages+=(python3 python3-pandas python3-numpy python3-pytest python3-tqdm)
    # kelbo2's tests of --tz read zones from the zone database.
    packages+=(tzdata)
    # The server backend's tests start PostgreSQL servers as the postgres user.
    packages+=(postgresql util-linux)
    # The highly available stack: Patroni with its built-in Raft store
    # (python3-pysyncobj), HAProxy and PgBouncer.
    packages+=(patroni python3-pysyncobj haproxy pgbouncer)
    # The import benchmark's references: sqlite3's .import (psql comes with
    # the server) and python3 for its data.
    packages+=(sqlite3)
    ;;
esac
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# SQLite, libpq and OpenSSL for Windows, once the packages that make them
# are there; the versions of the Linux build's packages where apt has them.
windows_libraries() {
  if [ "$windows" = 1 ]; then
    local dir
    dir=$(bash "$(dirname "$0")/windows-sqlite.sh")
    echo "SQLite for Windows: $dir"
    dir=$(bash "$(dirname "$0")/windows-libpq.sh")
    echo "libpq and OpenSSL for Windows: $dir"
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "all packages present"
  windows_libraries
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The packages of servers start their system services on install (PostgreSQL
# on 5432, PgBouncer on 6432, HAProxy) where the system lets them. The tests
# start servers of their own on free ports and use none of these, so none is
# started: policy-rc.d, which invoke-rc.d and deb-systemd-invoke ask, refuses
# every start while the packages install, unless the system has its own.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# Written by install-deps.sh for the time of an install.\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
windows_libraries
