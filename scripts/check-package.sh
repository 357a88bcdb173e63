#!/usr/bin/env bash
# Makes the .deb from a build folder and checks the installed files as a user
# meets them, each program started by its name through PATH from a folder
# that holds nothing of the package, with no variable of the project set:
#   - `cmake --install BUILD --prefix P`: kelbo2 and the generator write and
#     read a sample plant; kelbo-import makes a historian of a CSV that kelbo2
#     reads; the pandas client under P/lib/python3/dist-packages finds the
#     plug-in folder on its own; a copy of the client that has no
#     plug-in folder beside it says where it looked and names KELBO2_PLUGIN;
#   - the .deb, installed with dpkg -i: kelbo2 check finds the plug-in folder
#     in /usr/lib/orvid-kelbo complete and opens a sample plant through it;
#     kelbo2 reads it, and a historian that kelbo-import makes of a CSV;
#     Debian's python3 imports kelbo2 and reads it;
#     examples/host.c builds against find_package(Kelbo2 CONFIG) and reads it;
#     check reports a folder that is not there, a module file that cannot be
#     read and, where a mount namespace can hide libpq, a module that needs
#     libpq on a machine without it; removing the package leaves nothing
#     behind.
#
#   scripts/check-package.sh BUILD_DIR
# Installing the .deb needs root; without it the package is made, inspected
# and installed under a prefix only.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
cd "$(dirname "$0")/.."
case "$build" in /*) ;; *) build=$(pwd)/$build ;; esac

fail() {
  echo "$*" >&2
  exit 1
}

rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B deb >/dev/null)
deb=$(ls "$build"/deb/orvid-kelbo-*.deb)
echo "made $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
grep -q 'libsqlite3-0' <<< "$depends" || fail "$deb does not depend on libsqlite3-0"
grep -q 'python3-pandas' <<< "$recommends" || fail "$deb does not recommend python3-pandas for the pandas client"
expected=(./usr/lib/orvid-kelbo/OrvidAccess.Kelbo.so ./usr/lib/orvid-kelbo/OrvidAccess.Runtime.so
          ./usr/lib/orvid-kelbo/OrvidAccess.Adapter.dll ./usr/lib/orvid-kelbo/OrvidAccess.Config.exe
          ./usr/bin/kelbo2 ./usr/bin/kelbo-generate-plant ./usr/bin/kelbo-import ./usr/include/kelbo2.h
          ./usr/lib/cmake/Kelbo2/Kelbo2Config.cmake ./usr/share/doc/orvid-kelbo/examples/host.c
          ./usr/share/doc/orvid-kelbo/examples/scenarios/faults.json
          ./usr/lib/python3/dist-packages/kelbo2/__init__.py ./usr/lib/python3/dist-packages/kelbo2/_layout.py
          ./usr/lib/python3/dist-packages/kelbo2/_kelbo2conv.so)
# A module with the server backend needs libpq, and comes with the loader.
if ldd "$build/plugin/OrvidAccess.Adapter.dll" | grep -q 'libpq\.so'; then
  grep -q 'libpq5' <<< "$depends" || fail "$deb holds a module that links libpq, but does not depend on libpq5"
  expected+=(./usr/bin/kelbo-load)
fi
for file in "${expected[@]}"; do
  grep -qx "$file" <<< "$contents" || fail "$deb lacks $file"
done

scratch=$(mktemp -d)
# Readable by the unprivileged user that one check runs as.
chmod 755 "$scratch"
cleanup() {
  if [ "$(id -u)" -eq 0 ] && dpkg -s orvid-kelbo >/dev/null 2>&1 && [ -n "${installed_here:-}" ]; then
    dpkg -r orvid-kelbo >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
elsewhere=$scratch/elsewhere
mkdir -p "$elsewhere"

# Runs a command in a folder of its own with no environment but PATH (and
# the further NAME=VALUE words given before the command).
run_elsewhere() {
  local path=$1
  shift
  (cd "$elsewhere" && env -i PATH="$path" "$@")
}

# The first tag of the tree and its current value, through kelbo2 found on PATH.
reads_a_plant() {
  local path=$1 plant=$2 tag
  tag=$(run_elsewhere "$path" kelbo2 --database "$plant" --csv tree | tr -d '\r' |
        awk -F, '$2 == "tag" { print $1; exit }')
  [ -n "$tag" ] || fail "kelbo2 from PATH=$path listed no tag of $plant"
  run_elsewhere "$path" kelbo2 --database "$plant" current "$tag"
}

# A CSV into a new historian by kelbo-import, read back by kelbo2, both found on PATH.
imports_a_csv() {
  local path=$1 historian=$2 current
  printf 'path,time,value\nAnlage/Kessel/Druck,2026-03-29T03:30:00+02:00,1.25\n' > "$scratch/import.csv"
  run_elsewhere "$path" kelbo-import --config "Database=$historian" "$scratch/import.csv"
  current=$(run_elsewhere "$path" kelbo2 --database "$historian" --csv current Anlage/Kessel/Druck | tr -d '\r')
  [ "$current" = $'Tag,Type,Value,Updated\nAnlage/Kessel/Druck,float,1.25,2026-03-29T01:30:00Z' ] ||
    fail "kelbo2 from PATH=$path read of what kelbo-import wrote:"$'\n'"$current"
}

# Debian's own python3: the one whose search path holds /usr/lib/python3/dist-packages.
python=/usr/bin/python3
python_reads='
import sys, kelbo2
expected = sys.argv[2]
if not kelbo2.__file__.startswith(expected):
    sys.exit(f"imported {kelbo2.__file__}, not the package in {expected}")
with kelbo2.connect("Database=" + sys.argv[1]) as conn:
    tags = conn.tags()
    current = conn.current(tags[:3])
print(f"{kelbo2.__file__}: {len(tags)} tags")
print(current)
'
have_pandas=0
if "$python" -c 'import pandas, numpy' 2>/dev/null; then have_pandas=1; fi

echo "== cmake --install --prefix, used through PATH from $elsewhere"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
prefix_path=$prefix/bin:/usr/bin:/bin
run_elsewhere "$prefix_path" kelbo-generate-plant --out "$scratch/prefix-plant.db" --small >/dev/null
reads_a_plant "$prefix_path" "$scratch/prefix-plant.db"
imports_a_csv "$prefix_path" "$scratch/prefix-imported.db"
if [ -x "$prefix/bin/kelbo-load" ]; then
  # Without arguments it answers its usage, which shows that it starts.
  status=0
  run_elsewhere "$prefix_path" kelbo-load >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "kelbo-load from PATH=$prefix_path ended with $status, not its usage"
fi
if [ "$have_pandas" = 1 ]; then
  site=$prefix/lib/python3/dist-packages
  run_elsewhere "$prefix_path" PYTHONPATH="$site" "$python" -c "$python_reads" "$scratch/prefix-plant.db" "$site/kelbo2/"
  # A copy without the plug-in folder beside it, laid out as under a prefix:
  # it looks in copy/lib/orvid-kelbo.
  copy=$scratch/copy
  mkdir -p "$copy/lib/python3/dist-packages"
  cp -r "$site/kelbo2" "$copy/lib/python3/dist-packages/"
  status=0
  message=$(run_elsewhere "$prefix_path" PYTHONPATH="$copy/lib/python3/dist-packages" "$python" -c \
    'import sys, kelbo2; kelbo2.connect("Database=" + sys.argv[1])' "$scratch/prefix-plant.db" 2>&1) || status=$?
  printf '%s\n' "$message" | tail -n 1
  looked=$copy/lib/orvid-kelbo/OrvidAccess.Kelbo.so
  if [ "$status" -eq 0 ] || ! grep -qF "$looked" <<< "$message" || ! grep -q 'KELBO2_PLUGIN' <<< "$message"; then
    fail "a copied client without a plug-in folder did not say that it looked for $looked and name KELBO2_PLUGIN"
  fi
else
  echo "no pandas for $python: the installed pandas client is not tried"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package was made, inspected and installed under a prefix, but not installed with dpkg"
  exit 0
fi
if dpkg -s orvid-kelbo >/dev/null 2>&1; then
  fail "orvid-kelbo is installed already; remove it before checking a new package"
fi
echo "== the .deb, installed with dpkg -i, used through PATH from $elsewhere"
installed_here=1
dpkg -i "$deb" >/dev/null

system_path=/usr/bin:/bin
run_elsewhere "$system_path" kelbo-generate-plant --out "$scratch/plant.db" --small >/dev/null
report=$(run_elsewhere "$system_path" kelbo2 --database "$scratch/plant.db" check)
printf '%s\n' "$report"
grep -Eq '^folder +ok +/usr/lib/orvid-kelbo$' <<< "$report" ||
  fail "the installed kelbo2 did not find the plug-in folder in /usr/lib/orvid-kelbo"
reads_a_plant "$system_path" "$scratch/plant.db"
imports_a_csv "$system_path" "$scratch/imported.db"
if [ "$have_pandas" = 1 ]; then
  run_elsewhere "$system_path" "$python" -c "$python_reads" "$scratch/plant.db" /usr/lib/python3/dist-packages/kelbo2/
fi

# What check says of a folder that is not there, and of a module file that
# the user running kelbo2 cannot read (root reads every file, so an
# unprivileged user runs that check).
status=0
report=$(run_elsewhere "$system_path" kelbo2 --plugin /opt/nowhere/OrvidAccess.Kelbo.so check) || status=$?
grep -Eq '^folder +missing +/opt/nowhere: there is no such folder$' <<< "$report" && [ "$status" -eq 1 ] ||
  fail "check of a folder that is not there said (exit code $status):"$'\n'"$report"
cp -r /usr/lib/orvid-kelbo "$scratch/unreadable"
chmod 0 "$scratch/unreadable/OrvidAccess.Adapter.dll"
status=0
report=$(run_elsewhere "$system_path" setpriv --reuid=nobody --regid=nogroup --clear-groups \
         kelbo2 --plugin "$scratch/unreadable/OrvidAccess.Kelbo.so" check) || status=$?
grep -Eq '^OrvidAccess\.Adapter\.dll +unreadable +the access library module: Permission denied$' <<< "$report" &&
  [ "$status" -eq 1 ] || fail "check of a module file that cannot be read said (exit code $status):"$'\n'"$report"
echo "check reports a missing folder as missing and an unreadable module as unreadable"

# A machine without libpq, which the module links: in a mount namespace of
# its own, the folder that holds libpq.so.5 is shown with every file but that.
libpq=$(ldd /usr/lib/orvid-kelbo/OrvidAccess.Adapter.dll | awk '$1 == "libpq.so.5" { print $3 }')
if [ -n "$libpq" ] && unshare -m --propagation private true 2>/dev/null; then
  libdir=$(dirname "$(readlink -f "$libpq")")
  hide='set -e
orig=$1 fake=$2 libdir=$3
shift 3
mount --bind "$libdir" "$orig"
mount -t tmpfs tmpfs "$fake"
for file in "$orig"/*; do
  case ${file##*/} in libpq.so*) ;; *) ln -s "$file" "$fake/" ;; esac
done
mount --bind "$fake" "$libdir"
exec "$@"'
  mkdir -p "$scratch/libs" "$scratch/libs-without-libpq"
  status=0
  report=$(cd "$elsewhere" && unshare -m --propagation private bash -c "$hide" hide "$scratch/libs" \
           "$scratch/libs-without-libpq" "$libdir" env -i PATH="$system_path" \
           kelbo2 --database "$scratch/plant.db" check) || status=$?
  grep -Eq "^module +failed +needs libpq\.so\.5 \(PostgreSQL's client library, .*Debian: libpq5\), and the system's loader does not find it$" \
    <<< "$report" && [ "$status" -eq 1 ] ||
    fail "check without libpq said (exit code $status):"$'\n'"$report"
  echo "without libpq: $(grep '^module' <<< "$report" | tr -s ' ')"
elif [ -n "$libpq" ]; then
  echo "no mount namespace can be made here: check is not tried on a machine without libpq"
fi

# A host built against the installed CMake package.
mkdir -p "$scratch/host"
cat >"$scratch/host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(kelbo_host C)
find_package(Kelbo2 1.2 CONFIG REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE Kelbo2::headers ${CMAKE_DL_LIBS})
file(WRITE ${CMAKE_BINARY_DIR}/plugin-file.txt "${Kelbo2_PLUGIN_FILE}")
CMAKE
cp /usr/share/doc/orvid-kelbo/examples/host.c "$scratch/host/"
cmake -S "$scratch/host" -B "$scratch/host/build" -G Ninja >/dev/null
cmake --build "$scratch/host/build" >/dev/null
plugin=$(cat "$scratch/host/build/plugin-file.txt")
tags=$("$scratch/host/build/host" "$plugin" "Database=$scratch/plant.db" | grep -c ' = ')
echo "the host built against find_package(Kelbo2) read $tags tags through $plugin"
if [ "$plugin" != /usr/lib/orvid-kelbo/OrvidAccess.Kelbo.so ] || [ "$tags" -eq 0 ]; then
  fail "the package's CMake files name $plugin, and the host read $tags tags"
fi

dpkg -r orvid-kelbo >/dev/null
installed_here=
for path in /usr/lib/orvid-kelbo /usr/bin/kelbo2 /usr/lib/python3/dist-packages/kelbo2 /usr/share/doc/orvid-kelbo; do
  [ ! -e "$path" ] || fail "removing orvid-kelbo left $path behind"
done
echo "the package installs, works from PATH in any folder, and removes cleanly"
