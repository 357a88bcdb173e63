#!/usr/bin/env bash
# Builds the plug-in, its tools and the pandas client (Release), writes the
# sample plant and shows it through kelbo2, the command-line host: the tree,
# current values, a historical read, the batches of a reactor and one batch's
# data.  Each step is timed.  It builds only what it shows, without the
# tests, in a folder of its own, so that it and scripts/test.sh never
# reconfigure each other's builds; a second run over an unchanged tree builds
# nothing.
#
#   scripts/demo.sh            build into build-demo/
#   KELBO_BUILD_DIR=dir scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KELBO_BUILD_DIR:-$root/build-demo}
case "$build" in /*) ;; *) build=$root/$build ;; esac

# Paths are shown relative to the project, as they would be typed there.
shown() {
  case "$1" in "$root"/*) printf '%s\n' "${1#"$root"/}" ;; *) printf '%s\n' "$1" ;; esac
}

step_started=0
begin_step() {
  echo
  echo "== $1"
  step_started=$(date +%s.%N)
}
end_step() {
  awk -v a="$step_started" -v b="$(date +%s.%N)" 'BEGIN { printf "   (%.2f s)\n", b - a }'
}

begin_step "checking the tools the build needs"
bash "$root/scripts/install-deps.sh" --build
end_step

begin_step "configuring (Release) into $(shown "$build")"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELBO_TESTS=OFF >/dev/null
end_step

# The plug-in folder (the plug-in, the runtime, the module and the
# configuration tool), the two programs the demo runs, and the pandas client
# in python/, which README's Python session uses.
# Of the build's output only its size is shown: the step that happens to end
# last differs from run to run.
begin_step "building"
built=$(cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target OrvidAccess.Kelbo OrvidAccess.Adapter orvid_access_config kelbo2 kelbo-generate-plant kelbo2_python |
  tail -n 1)
if [[ $built =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
  echo "${BASH_REMATCH[2]} build steps"
else
  printf '%s\n' "$built"
fi
end_step

plant=$(shown "$build/sample-plant.db")
begin_step "writing the sample plant to $plant"
"$build/bin/kelbo-generate-plant" --out "$plant"
end_step

kelbo2() { "$build/bin/kelbo2" --database "$plant" "$@"; }

# The tree as CSV rows "path,kind,nodes,tags", for picking what to show.
tree_csv=$(kelbo2 --csv tree | tr -d '\r')
tags_of() {  # the tags directly under a node
  printf '%s\n' "$tree_csv" | awk -F, -v node="$1" \
    '$2 == "tag" && index($1, node "/") == 1 && index(substr($1, length(node) + 2), "/") == 0 { print $1 }'
}

begin_step "kelbo2 identity"
kelbo2 identity
end_step

begin_step "kelbo2 tree --depth 2   (the whole tree has $(printf '%s\n' "$tree_csv" | grep -c ',tag,') tags)"
kelbo2 tree --depth 2
end_step

# The first node with batches is a reactor.
reactor=""
while IFS=, read -r path kind _; do
  [ "$kind" = node ] || continue
  if [ "$(kelbo2 --csv batches "$path" | wc -l)" -gt 1 ]; then reactor=$path; break; fi
done < <(printf '%s\n' "$tree_csv" | tail -n +2)
if [ -z "$reactor" ]; then
  echo "the sample plant has no node with batches" >&2
  exit 1
fi
mapfile -t reactor_tags < <(tags_of "$reactor")

begin_step "kelbo2 current   (the first tags of $reactor)"
kelbo2 current "${reactor_tags[@]:0:5}"
end_step

# The last six hours up to the newest sample of the first tag.
last=$(kelbo2 --csv current "${reactor_tags[0]}" | tr -d '\r' | tail -n 1 | awk -F, '{ print $NF }')
start=$(date -u -d "${last%Z} UTC - 6 hours" +%Y-%m-%dT%H:%M:%SZ)
begin_step "kelbo2 history --start $start --interval 30m --count 13"
kelbo2 history --start "$start" --interval 30m --count 13 "${reactor_tags[@]:0:3}"
end_step

begin_step "kelbo2 batches \"$reactor\""
batches=$(kelbo2 batches "$reactor")
printf '%s\n' "$batches" | head -n 12
[ "$(printf '%s\n' "$batches" | wc -l)" -le 12 ] || echo "... $(($(printf '%s\n' "$batches" | wc -l) - 2)) batches in all"
end_step

# A finished batch: the first one with an end.  Outputs are kept in full
# before they are cut, so that no command is cut off by a closed pipe.
batch_csv=$(kelbo2 --csv batches "$reactor" | tr -d '\r')
IFS=, read -r batch begin _ < <(printf '%s\n' "$batch_csv" | awk -F, 'NR > 1 && $3 != "-" { print; exit }')
begin_step "kelbo2 batch $batch --hint $begin"
kelbo2 batch "$batch" --hint "$begin" "${reactor_tags[@]}"
end_step

begin_step "kelbo2 discrete $batch --hint $begin   (the first rows)"
discrete=$(kelbo2 discrete "$batch" --hint "$begin" "${reactor_tags[0]}")
printf '%s\n' "$discrete" | head -n 12
end_step
