#!/usr/bin/env bash
# Shows that the Windows folder answers as the Linux build does: the sample
# plant is written by each platform's generator into a directory with a
# non-ASCII name, and the demo's commands, with --csv, are run through each
# platform's kelbo2 on the Linux build's file; then once more over the server
# backend, on a PostgreSQL server of its own with TLS (scripts/pg-cluster.sh
# --tls) that kelbo-load fills with the same file, verify-full with the test
# authority's certificate in that directory.  Every output must be the same,
# byte for byte, and none may show the password.
#
#   compare-platforms.sh LINUX_BUILD WINDOWS_BUILD WINE_RUN WINE_PREFIX
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 LINUX_BUILD WINDOWS_BUILD WINE_RUN WINE_PREFIX" >&2
  exit 2
fi
linux=$1
windows=$2
wine_run=$3
prefix=$4
for f in "$linux/bin/kelbo2" "$linux/bin/kelbo-generate-plant" "$linux/bin/kelbo-load" \
         "$windows/plugin/kelbo2.exe" "$windows/plugin/kelbo-generate-plant.exe"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing: $f" >&2; exit 1; }
done
cluster=$(cd "$(dirname "$0")" && pwd)/pg-cluster.sh

work=$(mktemp -d)
state=$work/cluster.env
cleanup() {
  if [ -f "$state" ]; then bash "$cluster" stop "$state" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
dir="$work/Anlage Zürich – Ω"
mkdir -p "$dir"
# Wine maps the root of the file system to drive Z:.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

"$linux/bin/kelbo-generate-plant" --out "$dir/plant.db" --small >/dev/null
"$wine_run" "$prefix" "$windows/plugin/kelbo-generate-plant.exe" --out "$(win_path "$dir/plant-windows.db")" --small \
  >/dev/null </dev/null
if ! cmp -s "$dir/plant.db" "$dir/plant-windows.db"; then
  echo "the generators wrote different files for the same seed" >&2
  exit 1
fi

# What each kelbo2 reads: options of its own, set below for each round.
linux_source=(--database "$dir/plant.db")
windows_source=(--database "$(win_path "$dir/plant.db")")
secret=""
linux_kelbo2() { "$linux/bin/kelbo2" "${linux_source[@]}" --csv "$@" </dev/null; }
windows_kelbo2() {
  "$wine_run" "$prefix" "$windows/plugin/kelbo2.exe" "${windows_source[@]}" --csv "$@" </dev/null
}

failures=0
compare() {
  local expected actual
  expected=$(linux_kelbo2 "$@" 2>&1; printf 'exit %d' $?) || true
  actual=$(windows_kelbo2 "$@" 2>&1; printf 'exit %d' $?) || true
  if [ -n "$secret" ] && grep -qF -- "$secret" <<<"$expected$actual"; then
    echo "kelbo2 $*: the output shows the password" >&2
    failures=$((failures + 1))
  elif [ "$expected" != "$actual" ]; then
    echo "kelbo2 $*: Windows differs from Linux" >&2
    diff <(printf '%s\n' "$expected" | od -c) <(printf '%s\n' "$actual" | od -c) | head -n 20 >&2 || true
    failures=$((failures + 1))
  else
    echo "same: kelbo2 --csv $* ($(printf '%s' "$expected" | wc -l) lines)"
  fi
}

# What the demo shows, found in the tree as it does.
tree=$(linux_kelbo2 tree | tr -d '\r')
reactor=""
while IFS=, read -r path kind _; do
  [ "$kind" = node ] || continue
  if [ "$(linux_kelbo2 batches "$path" | wc -l)" -gt 1 ]; then reactor=$path; break; fi
done < <(printf '%s\n' "$tree" | tail -n +2)
[ -n "$reactor" ] || { echo "the sample plant has no node with batches" >&2; exit 1; }
mapfile -t tags < <(printf '%s\n' "$tree" | awk -F, -v node="$reactor" \
  '$2 == "tag" && index($1, node "/") == 1 && index(substr($1, length(node) + 2), "/") == 0 { print $1 }')
last=$(linux_kelbo2 current "${tags[0]}" | tr -d '\r' | tail -n 1 | awk -F, '{ print $NF }')
start=$(date -u -d "${last%Z} UTC - 6 hours" +%Y-%m-%dT%H:%M:%SZ)
IFS=, read -r batch begin _ < <(linux_kelbo2 batches "$reactor" | tr -d '\r' | awk -F, 'NR > 1 && $3 != "-" { print; exit }')

compare_demo() {
  compare tree
  compare tree --depth 2
  compare current "${tags[@]:0:5}"
  compare history --start "$start" --interval 30m --count 13 "${tags[@]:0:3}"
  compare batches "$reactor"
  compare batch "$batch" --hint "$begin" "${tags[@]}"
  compare discrete "$batch" --hint "$begin" "${tags[0]}"
  # A path that names nothing: the same message and exit code.
  compare current "$reactor/Keine Größe"
}
echo "== the historian file"
compare_demo

echo "== the same plant on a PostgreSQL server, over TLS with verify-full"
bash "$cluster" start "$state" --no-standby --tls >/dev/null
# shellcheck disable=SC1090
source "$state"
secret=kelbo-test-secret
"$linux/bin/kelbo-load" "$dir/plant.db" "$PRIMARY" >/dev/null 2>"$work/load.err" || {
  echo "kelbo-load failed: $(sed "s/$secret/***/g" "$work/load.err")" >&2
  exit 1
}
# The authority's certificate in the directory whose name Windows' code page
# cannot write; libpq's quoting doubles the backslashes of the Windows path.
cp "$CA_FILE" "$dir/Zertifizierungsstelle.crt"
windows_ca=$(win_path "$dir/Zertifizierungsstelle.crt")
server() {  # ROOT_CERTIFICATE
  printf 'Backend=PostgreSQL;Connection={host=localhost hostaddr=127.0.0.1 port=%s user=kelbo password=%s dbname=postgres sslmode=verify-full sslrootcert='"'"'%s'"'"'}' \
    "$PRIMARY_PORT" "$secret" "$1"
}
linux_source=(--config "$(server "$dir/Zertifizierungsstelle.crt")")
windows_source=(--config "$(server "${windows_ca//\\/\\\\}")")
compare_demo
# A server whose certificate names another host is refused on both, saying why.
linux_source=(--config "$(server "$dir/Zertifizierungsstelle.crt" | sed 's/host=localhost hostaddr=127.0.0.1/host=127.0.0.1/')")
windows_source=(--config "$(server "${windows_ca//\\/\\\\}" | sed 's/host=localhost hostaddr=127.0.0.1/host=127.0.0.1/')")
compare tree --depth 1
refusal=$(linux_kelbo2 tree --depth 1 2>&1) || true
if ! grep -q 'does not match host name "127.0.0.1"' <<<"$refusal"; then
  echo "a server with another host name's certificate was not refused as such: $refusal" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures of the commands print differently on Windows" >&2
  exit 1
fi
echo "Windows and Linux print the same for every command"
