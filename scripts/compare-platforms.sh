#!/usr/bin/env bash
# Shows that the Windows folder answers as the Linux build does: the sample
# plant is written by each platform's generator into a directory with a
# non-ASCII name, and the demo's commands, with --csv, are run through each
# platform's kelbo2 on the Linux build's file.  Every output must be the same,
# byte for byte.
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
for f in "$linux/bin/kelbo2" "$linux/bin/kelbo-generate-plant" \
         "$windows/plugin/kelbo2.exe" "$windows/plugin/kelbo-generate-plant.exe"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing: $f" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

linux_kelbo2() { "$linux/bin/kelbo2" --database "$dir/plant.db" --csv "$@" </dev/null; }
windows_kelbo2() {
  "$wine_run" "$prefix" "$windows/plugin/kelbo2.exe" --database "$(win_path "$dir/plant.db")" --csv "$@" </dev/null
}

failures=0
compare() {
  local expected actual
  expected=$(linux_kelbo2 "$@" 2>&1; printf 'exit %d' $?) || true
  actual=$(windows_kelbo2 "$@" 2>&1; printf 'exit %d' $?) || true
  if [ "$expected" != "$actual" ]; then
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

compare tree
compare tree --depth 2
compare current "${tags[@]:0:5}"
compare history --start "$start" --interval 30m --count 13 "${tags[@]:0:3}"
compare batches "$reactor"
compare batch "$batch" --hint "$begin" "${tags[@]}"
compare discrete "$batch" --hint "$begin" "${tags[0]}"
# A path that names nothing: the same message and exit code.
compare current "$reactor/Keine Größe"

if [ "$failures" -ne 0 ]; then
  echo "$failures of the commands print differently on Windows" >&2
  exit 1
fi
echo "Windows and Linux print the same for every command"
