#!/usr/bin/env bash
# SQLite for the Windows build, made from Debian's own source package of it:
# the package's sources with Debian's patches applied, turned into the
# amalgamation by the package's own build, cross-compiled once with MinGW-w64
# into a static library.  The result is cached outside any build tree, keyed by
# the package version, so that later builds and CI runs reuse it.
#
#   windows-sqlite.sh            make the cached library if missing; print its folder
#
# The version is that of the libsqlite3-dev the Linux build uses (installed,
# or else apt's candidate), so both platforms run the same SQLite.
#
# The folder holds sqlite3.h, sqlite3.c, libsqlite3.a, VERSION and OPTIONS (the
# compile-time options).
set -euo pipefail

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/orvid-kelbo
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
debian_source_script=windows-sqlite.sh
# shellcheck source=scripts/debian-source.sh
source "$(dirname "$0")/debian-source.sh"

debian_version() {
  local v
  v=$(dpkg-query -W -f='${Version}' libsqlite3-dev 2>/dev/null || true)
  if [ -z "$v" ]; then
    v=$(apt-cache policy libsqlite3-dev 2>/dev/null | awk '/Candidate:/ { print $2 }')
  fi
  if [ -z "$v" ] || [ "$v" = "(none)" ]; then
    echo "windows-sqlite.sh: apt knows no version of libsqlite3-dev" >&2
    exit 1
  fi
  printf '%s\n' "$v"
}

version=$(debian_version)
dir=$cache_root/sqlite-$version

complete() {
  [ -s "$dir/sqlite3.c" ] && [ -s "$dir/sqlite3.h" ] && [ -s "$dir/libsqlite3.a" ] && [ -s "$dir/VERSION" ]
}

mkdir -p "$cache_root"
# Builds that start together make the library once between them.
exec 9>"$cache_root/sqlite.lock"
flock 9
if complete; then
  printf '%s\n' "$dir"
  exit 0
fi

for tool in "$cc" "$ar" tclsh dpkg-source; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "windows-sqlite.sh: $tool is missing (scripts/install-deps.sh --windows installs it)" >&2
    exit 1
  fi
done
ensure_debian_source "sqlite3=$version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "windows-sqlite.sh: building SQLite $version for Windows from Debian's source package" >&2
(
  cd "$work"
  # Run as root, apt fetches into this private folder without its sandbox
  # user, which could not write here.
  apt-get source -qq -o APT::Sandbox::User=root "sqlite3=$version" >/dev/null
  src=$(find . -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  cd "$src"
  # The package's own rule for the amalgamation; it builds host tools only.
  ./configure >/dev/null
  make -j "$(nproc 2>/dev/null || echo 2)" sqlite3.c >/dev/null
  # Built with the options Debian's rules give its own library, so that
  # both platforms' SQLite behave alike.
  mapfile -t options < <(grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\?' debian/rules | sort -u)
  if [ ${#options[@]} -eq 0 ]; then
    echo "windows-sqlite.sh: found no SQLITE_ options in debian/rules" >&2
    exit 1
  fi
  "$cc" -O2 -fno-strict-aliasing "${options[@]}" -c sqlite3.c -o sqlite3.o
  "$ar" rcs libsqlite3.a sqlite3.o
  mkdir -p "$dir.tmp"
  cp sqlite3.c sqlite3.h sqlite3ext.h libsqlite3.a "$dir.tmp/"
  printf '%s\n' "${options[@]}" >"$dir.tmp/OPTIONS"
  printf '%s\n' "$version" >"$dir.tmp/VERSION"
)
# Moved into place whole, so that an interrupted build leaves no half folder.
rm -rf "$dir"
mv "$dir.tmp" "$dir"
printf '%s\n' "$dir"
