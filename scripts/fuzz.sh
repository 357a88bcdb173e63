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

cmake -S . -B build-fuzz -G Ninja -DKELBO_WERROR=ON -DKELBO_SANITIZE=ON -DKELBO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_configuration fuzz_historian fuzz_calls

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for name in configuration historian calls; do
  mkdir -p "build-fuzz/corpus/$name"
  echo "== fuzz_$name for $seconds s =="
  (cd build-fuzz && "tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
     -print_final_stats=1 "corpus/$name" "../tests/fuzz/corpus/$name" 2>&1) |
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' || true
  # libFuzzer's own exit status is lost in the filter above; a finding leaves
  # an artifact behind.
  if ls build-fuzz/crash-* build-fuzz/leak-* build-fuzz/timeout-* build-fuzz/oom-* >/dev/null 2>&1; then
    echo "fuzz_$name found a failing input" >&2
    exit 1
  fi
done
