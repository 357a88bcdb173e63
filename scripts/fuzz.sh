#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, into build-fuzz/) and runs each for a while:
#   scripts/fuzz.sh [SECONDS_EACH]      (default 20)
# Each harness starts from its seed corpus in tests/fuzz/corpus/ and keeps
# what it finds in build-fuzz/corpus/, so a later run goes on from there; a
# failing input is written to build-fuzz/ as crash-*, leak-* or timeout-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
jobs=${KELBO_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The fuzzing workers: half the processors, at least one.
fork_jobs=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))

cmake -S . -B build-fuzz -G Ninja -DKELBO_WERROR=ON -DKELBO_SANITIZE=ON -DKELBO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_configuration fuzz_historian fuzz_calls

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The failing inputs that libFuzzer leaves behind, one a line.
artifacts() {
  find build-fuzz -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) |
    sort
}
stale=$(artifacts)
if [ -n "$stale" ]; then
  echo "failing inputs of an earlier run are still in build-fuzz/ (fix them, then remove them):" >&2
  echo "$stale" >&2
  exit 1
fi
for name in configuration historian calls; do
  mkdir -p "build-fuzz/corpus/$name"
  dict=()
  if [ -f "tests/fuzz/$name.dict" ]; then dict=(-dict="../tests/fuzz/$name.dict"); fi
  echo "== fuzz_$name for $seconds s =="
  # Several workers at once (fork mode), each input in a process of its own
  # for a while.
  status=0
  (cd build-fuzz && "tests/fuzz/fuzz_$name" -fork="$fork_jobs" -max_total_time="$seconds" -timeout=20 \
     -rss_limit_mb=4096 -print_final_stats=1 "${dict[@]}" "corpus/$name" "../tests/fuzz/corpus/$name" \
     >"fuzz_$name.log" 2>&1) || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written|INFO: fuzzed for|INFO: exiting)' \
    "build-fuzz/fuzz_$name.log" || true
  found=$(artifacts)
  if [ -n "$found" ] || [ "$status" -ne 0 ]; then
    echo "fuzz_$name found a failing input (exit status $status):" >&2
    [ -n "$found" ] && echo "$found" >&2
    exit 1
  fi
done
