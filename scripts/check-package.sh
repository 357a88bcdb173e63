#!/usr/bin/env bash
# Makes the .deb from a build folder, installs it with dpkg -i, checks the
# installed files as a user would meet them, and removes the package again:
#   - kelbo2 check, run from the installed path, finds the plug-in folder in
#     /usr/lib/orvid-kelbo complete and opens a sample plant through it;
#   - kelbo2 reads current values of the sample plant through it;
#   - examples/host.c builds against find_package(Kelbo2 CONFIG) and reads the
#     plant through the folder the package names.
#
#   scripts/check-package.sh BUILD_DIR
# Installing needs root; without it the package is made and inspected only.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
cd "$(dirname "$0")/.."
root=$(pwd)

rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B deb >/dev/null)
deb=$(ls "$build"/deb/orvid-kelbo-*.deb)
echo "made $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
if ! grep -q 'libsqlite3-0' <<< "$depends"; then
  echo "$deb does not depend on libsqlite3-0" >&2
  exit 1
fi
# A module with the server backend needs libpq.
if ldd "$build/plugin/OrvidAccess.Adapter.dll" | grep -q 'libpq\.so' && ! grep -q 'libpq5' <<< "$depends"; then
  echo "$deb holds a module that links libpq, but does not depend on libpq5" >&2
  exit 1
fi
for file in ./usr/lib/orvid-kelbo/OrvidAccess.Kelbo.so ./usr/lib/orvid-kelbo/OrvidAccess.Runtime.so \
            ./usr/lib/orvid-kelbo/OrvidAccess.Adapter.dll ./usr/lib/orvid-kelbo/OrvidAccess.Config.exe \
            ./usr/bin/kelbo2 ./usr/bin/kelbo-generate-plant ./usr/include/kelbo2.h \
            ./usr/lib/cmake/Kelbo2/Kelbo2Config.cmake; do
  if ! grep -qx "$file" <<< "$contents"; then
    echo "$deb lacks $file" >&2
    exit 1
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package was made and inspected, but not installed"
  exit 0
fi
if dpkg -s orvid-kelbo >/dev/null 2>&1; then
  echo "orvid-kelbo is installed already; remove it before checking a new package" >&2
  exit 1
fi
scratch=$(mktemp -d)
cleanup() {
  dpkg -r orvid-kelbo >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
dpkg -i "$deb" >/dev/null

/usr/bin/kelbo-generate-plant --out "$scratch/plant.db" --small >/dev/null
report=$(/usr/bin/kelbo2 --database "$scratch/plant.db" check)
printf '%s\n' "$report"
if ! printf '%s\n' "$report" | grep -Eq '^folder +ok +/usr/lib/orvid-kelbo$'; then
  echo "the installed kelbo2 did not find the plug-in folder in /usr/lib/orvid-kelbo" >&2
  exit 1
fi

# The first tag of the tree, read through the installed plug-in.
tag=$(/usr/bin/kelbo2 --database "$scratch/plant.db" --csv tree | tr -d '\r' | awk -F, '$2 == "tag" { print $1; exit }')
/usr/bin/kelbo2 --database "$scratch/plant.db" current "$tag"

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
  echo "the package's CMake files name $plugin, and the host read $tags tags" >&2
  exit 1
fi

cleanup
trap - EXIT
if [ -e /usr/lib/orvid-kelbo ] || [ -e /usr/bin/kelbo2 ]; then
  echo "removing orvid-kelbo left files behind" >&2
  exit 1
fi
echo "the package installs, works from its installed path, and removes cleanly"
