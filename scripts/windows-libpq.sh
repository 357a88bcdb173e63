#!/usr/bin/env bash
# PostgreSQL's client library for the Windows build, with the TLS library it
# uses, made from Debian's own source packages `postgresql-15` and `openssl`
# (their sources with Debian's patches applied) and cross-compiled once with
# MinGW-w64 into static libraries.  The result is cached outside any build
# tree, keyed by both package versions, so that later builds and CI runs reuse
# it.
#
#   windows-libpq.sh            make the cached libraries if missing; print their folder
#   windows-libpq.sh --check    print the folder if it is there; fail, building nothing, if not
#
# Each version is that of the Linux build's package (libpq-dev, libssl-dev)
# when apt still has its source, or else the newest source apt knows.
#
# The folder holds include/ (libpq-fe.h and what it includes, pg_config.h,
# openssl/), lib/ (libpq.a, libpgcommon_shlib.a, libpgport_shlib.a, libssl.a,
# libcrypto.a), SYSTEM_LIBS (the Windows import libraries they need, one a
# line), VERSION and OPTIONS (each package's configure options).
set -euo pipefail

mode=build
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: windows-libpq.sh [--check]" >&2; exit 2 ;;
esac

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/orvid-kelbo
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
jobs=${KELBO_JOBS:-$(nproc 2>/dev/null || echo 2)}
debian_source_script=windows-libpq.sh
# shellcheck source=scripts/debian-source.sh
source "$(dirname "$0")/debian-source.sh"

# The configuration files a Windows program reads by default must lie where
# only administrators write: a path like /usr/lib/ssl would name a folder on
# the current drive that any user may create.  These are where Windows builds
# of both projects put them by default.
openssl_dir="C:/Program Files/Common Files/SSL"
openssl_modules_prefix="C:/Program Files/OpenSSL/lib"
# (PostgreSQL adds "/postgresql" to a sysconfdir without "postgres" in it.)
pg_sysconfdir="C:/Program Files/postgresql/etc"

# The version of BINARY's source package SOURCE to build: the installed one
# when apt has its source, else the newest that apt has.
source_version() {
  local source=$1 binary=$2 installed newest="" v
  local known
  known=$(debian_source_versions "$source")
  installed=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
  if [ -n "$installed" ] && grep -qxF -- "$installed" <<<"$known"; then
    printf '%s\n' "$installed"
    return
  fi
  for v in $known; do
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
  done
  if [ -z "$newest" ]; then
    echo "windows-libpq.sh: apt has no source package of $source (scripts/install-deps.sh --windows," \
         "run as root, adds a deb-src entry for it)" >&2
    exit 1
  fi
  printf '%s\n' "$newest"
}

mkdir -p "$cache_root"
# The lock windows-sqlite.sh takes: both scripts may add the deb-src entry
# and run apt-get update, and builds that start together make each library
# once between them.
exec 9>"$cache_root/sqlite.lock"
flock 9

if [ "$mode" = build ]; then
  ensure_debian_source openssl postgresql-15
fi
pg_version=$(source_version postgresql-15 libpq-dev)
ssl_version=$(source_version openssl libssl-dev)
dir=$cache_root/libpq-$pg_version-openssl-$ssl_version

complete() {
  local f
  for f in include/libpq-fe.h include/openssl/ssl.h lib/libpq.a lib/libpgcommon_shlib.a lib/libpgport_shlib.a \
           lib/libssl.a lib/libcrypto.a SYSTEM_LIBS VERSION; do
    [ -s "$dir/$f" ] || return 1
  done
}

if complete; then
  printf '%s\n' "$dir"
  exit 0
fi
if [ "$mode" = check ]; then
  echo "windows-libpq.sh: libpq $pg_version with OpenSSL $ssl_version for Windows is not built in $dir;" \
       "scripts/install-deps.sh --windows (as root) builds it" >&2
  exit 1
fi

for tool in "$cc" "$triple-ar" "$triple-ranlib" "$triple-windres" "$triple-nm" "$triple-objcopy" perl make dpkg-source; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "windows-libpq.sh: $tool is missing (scripts/install-deps.sh --windows installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/build.log
# A step's output goes to the log, which is shown when the step fails.
step() {
  if ! "$@" >>"$log" 2>&1; then
    echo "windows-libpq.sh: failed: $*; the end of its log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

echo "windows-libpq.sh: building libpq $pg_version with OpenSSL $ssl_version for Windows" \
     "from Debian's source packages" >&2
cd "$work"
# Run as root, apt fetches into this private folder without its sandbox
# user, which could not write here.
step apt-get source -qq -o APT::Sandbox::User=root "openssl=$ssl_version" "postgresql-15=$pg_version"
ssl_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' | head -n 1)
pg_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'postgresql-15-*' | head -n 1)
stage=$work/stage
mkdir -p "$stage/include/openssl" "$stage/lib"

# OpenSSL with the options of Debian's rules that a static Windows library can
# have (see OPTIONS for those left out), and only its two libraries.
# no-module: the providers are linked in, nothing is loaded from a folder;
# no-legacy: the legacy provider, which Debian ships but does not load, would
# be linked into every program that uses the library.
ssl_options=(mingw64 no-shared no-module no-legacy no-tests
             no-idea no-mdc2 no-rc5 no-zlib no-ssl3 no-ssl3-method enable-rfc3779 enable-cms no-capieng
             no-rdrand enable-ec_nistp_64_gcc_128)
mkdir "$work/openssl-build"
cd "$work/openssl-build"
step "$ssl_src/Configure" "${ssl_options[@]}" "CC=$cc" "AR=$triple-ar" "RANLIB=$triple-ranlib" \
  "RC=$triple-windres"
# Configure takes only absolute paths of the build machine, so the Windows
# folders are given to make, which compiles them in.
step make -j "$jobs" build_libs "OPENSSLDIR=$openssl_dir" "ENGINESDIR=$openssl_modules_prefix/engines-3" \
  "MODULESDIR=$openssl_modules_prefix/ossl-modules"
cp "$ssl_src"/include/openssl/*.h include/openssl/*.h "$stage/include/openssl/"
cp libssl.a libcrypto.a "$stage/lib/"
ssl_system_libs=$(sed -n 's/^CNF_EX_LIBS=//p' Makefile)

# PostgreSQL's options from Debian's rules that bear on libpq and can be had
# for Windows (see OPTIONS for the others); only the client library and the
# two libraries it links are built.
pg_options=(--host="$triple" --with-openssl --with-ldap --enable-thread-safety --enable-debug
            --with-extra-version=" (Debian $pg_version)" --with-pgport=5432
            --without-readline --without-zlib --without-icu --sysconfdir="$pg_sysconfdir")
mkdir "$work/postgresql-build"
cd "$work/postgresql-build"
step "$pg_src/configure" "${pg_options[@]}" "CC=$cc" "AR=$triple-ar" "RANLIB=$triple-ranlib" \
  "WINDRES=$triple-windres" CFLAGS="-O2" CPPFLAGS="-I$stage/include" LDFLAGS="-L$stage/lib" \
  LIBS="$ssl_system_libs"
# The headers that src/backend generates with perl, which src/common and
# libpq include.
step make -C src/backend generated-headers
step make -j "$jobs" -C src/port libpgport_shlib.a
step make -j "$jobs" -C src/common libpgcommon_shlib.a
# On Windows, libpq's own lib$(NAME).a is the DLL's import library, so the
# static library is made from its objects (all but the DLL's version
# resource).  libpq brings a small pthread stand-in of its own, whose names
# would clash with MinGW-w64's winpthreads in every program that links both;
# it is renamed.
libpq_objects=$(make --no-print-directory -C src/interfaces/libpq \
  --eval='print-objects: ; @echo $(filter-out $(WIN32RES),$(OBJS))' print-objects)
renames=""
for f in pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init pthread_mutex_lock \
         pthread_mutex_unlock; do
  renames+=" -D$f=pq_win32_$f"
done
# shellcheck disable=SC2086
step make -j "$jobs" -C src/interfaces/libpq COPT="$renames" $libpq_objects
# shellcheck disable=SC2086
(cd src/interfaces/libpq && step "$triple-ar" rcs "$stage/lib/libpq.a" $libpq_objects)
cp src/port/libpgport_shlib.a src/common/libpgcommon_shlib.a "$stage/lib/"
# Two things there are for PostgreSQL's programs, and would stand in for
# MinGW-w64's own in every program that links these libraries before the C
# runtime: libpgport's getopt, which libpq does not use, and the switch of
# command-line globbing (_dowildcard) in libpgcommon's exec.c, which would
# pull that whole file into the program.  The switch is kept inside its file.
step "$triple-ar" d "$stage/lib/libpgport_shlib.a" getopt_shlib.o getopt_long_shlib.o
step "$triple-objcopy" --localize-symbol=_dowildcard "$stage/lib/libpgcommon_shlib.a"

# No name defined in these libraries may also be defined by MinGW-w64's C
# runtime: a program would get whichever comes first.
runtime_libs=()
for lib in libmingwex.a libmingw32.a libmsvcrt.a libwinpthread.a libgcc.a libgcc_eh.a; do
  runtime_libs+=("$("$cc" -print-file-name="$lib")")
done
defined() {
  "$triple-nm" -g --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[A-Z]$/ && $2 != "U" { print $3 }' | sort -u
}
clashes=$(comm -12 <(defined "$stage"/lib/*.a) <(defined "${runtime_libs[@]}"))
if [ -n "$clashes" ]; then
  echo "windows-libpq.sh: these names are defined both by the built libraries and by MinGW-w64's runtime:" \
       $clashes >&2
  exit 1
fi

for h in libpq-fe.h libpq-events.h; do cp "$pg_src/src/interfaces/libpq/$h" "$stage/include/"; done
cp "$pg_src/src/include/postgres_ext.h" src/include/pg_config_ext.h src/include/pg_config.h "$stage/include/"
# The import libraries that libpq's DLL links, and OpenSSL's.
pg_system_libs=$(make --no-print-directory -C src/interfaces/libpq \
  --eval='print-link: ; @echo $(SHLIB_LINK)' print-link)
for flag in $pg_system_libs $ssl_system_libs; do
  case "$flag" in
    -lssl | -lcrypto | -lm | -lpg*) ;;
    -l*) printf '%s\n' "${flag#-l}" ;;
  esac
done | awk '!seen[$0]++' >"$stage/SYSTEM_LIBS"

{
  echo "postgresql-15 $pg_version"
  echo "openssl $ssl_version"
} >"$stage/VERSION"
{
  echo "openssl: ${ssl_options[*]}"
  echo "  left out from Debian's rules: shared (static libraries); --prefix, --openssldir, --libdir (Unix paths;" \
       "OPENSSLDIR is $openssl_dir); enable-unit-test (no tests are built)"
  echo "postgresql-15: ${pg_options[*]}"
  echo "  $(grep -o 'SYSCONFDIR "[^"]*"' src/port/pg_config_paths.h)"
  echo "  left out from Debian's rules: --with-gssapi (no Kerberos for MinGW-w64; libpq on Windows has SSPI);" \
       "--enable-nls (no gettext for MinGW-w64); --with-icu, --with-lz4, --with-zstd, --with-libxml," \
       "--with-libxslt, --with-pam, --with-systemd, --with-selinux, --with-uuid, --with-llvm, --with-tcl," \
       "--with-perl, --with-python, --enable-dtrace, --with-system-tzdata (the server, its languages and" \
       "tools; libpq uses none of them); the Unix paths"
} >"$stage/OPTIONS"

# Moved into place whole, so that an interrupted build leaves no half folder.
rm -rf "$dir" "$dir.tmp"
cp -r "$stage" "$dir.tmp"
mv "$dir.tmp" "$dir"
printf '%s\n' "$dir"
