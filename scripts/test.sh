#!/usr/bin/env bash
# Builds the plug-in and its tools three times and runs the whole suite in
# each, once more with ThreadSanitizer for the thread tests, and the fuzzers,
# each run for a short time:
#   build/       gcc, warnings as errors; its .deb is then installed with
#                dpkg -i, used from the installed paths and removed again
#   build-asan/  clang, warnings as errors, AddressSanitizer and
#                UndefinedBehaviorSanitizer (any leak or finding fails)
#   build-tsan/  clang, warnings as errors, ThreadSanitizer; only the tests
#                labelled "thread" (threads reading through the plug-in, and
#                through the server backend against its test servers)
#   build-fuzz/  clang with AddressSanitizer, UndefinedBehaviorSanitizer and
#                libFuzzer: each harness runs for 20 s
#   build-win/   MinGW-w64 for Windows x86-64, warnings as errors; the tests
#                run as Windows programs under Wine
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${KELBO_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== gcc build =="
# Built as a reproducible build would be, so the identity carries a known
# instant, checked through the host at the end of the stage.
export SOURCE_DATE_EPOCH=1662117094
cmake -S . -B build -G Ninja -DKELBO_WERROR=ON -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build -j "$jobs"
# The build instant is taken only when a source changed: a second build of
# the unchanged tree has nothing to do.
if ! cmake --build build -j "$jobs" | grep -q '^ninja: no work to do\.$'; then
  echo "a second build of the unchanged tree did some work" >&2
  exit 1
fi
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
# The pandas client's tests (pytest under /usr/bin/python3) are one CTest
# test; a configuration that lost it must not pass unnoticed.
if ! ctest --test-dir build -N -R '^python_client$' | grep -q 'Total Tests: 1'; then
  echo "the gcc build has no python_client test: the pandas client went untested" >&2
  exit 1
fi
# Nor must the importer's and the loader's tests, with those against the
# test servers.
for label in import load; do
  listing=$(ctest --test-dir build -N -L "^$label\$")
  if grep -q 'Total Tests: 0$' <<<"$listing"; then
    echo "the gcc build has no tests labelled $label" >&2
    exit 1
  fi
done
identity=$(build/bin/kelbo2 identity)
if [ "$identity" != "Orvid Access Kelbo (Sep  2 2022 11:11:34)" ]; then
  echo "identity of a build at SOURCE_DATE_EPOCH=1662117094 is '$identity'" >&2
  exit 1
fi
unset SOURCE_DATE_EPOCH
# The benchmarks once on small data, as a smoke test: no figure is judged.
bench_start=$(date +%s)
timeout 180 bash scripts/bench.sh --small --build build
echo "benchmark smoke test took $(( $(date +%s) - bench_start )) s"

echo "== package: the .deb of the gcc build, installed, used and removed =="
bash scripts/check-package.sh build

echo "== clang build with sanitizers =="
cmake -S . -B build-asan -G Ninja -DKELBO_WERROR=ON -DKELBO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

echo "== clang build with ThreadSanitizer, the thread tests =="
cmake -S . -B build-tsan -G Ninja -DKELBO_WERROR=ON -DKELBO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
tsan_targets=(historian_thread_tests values_thread_tests parallel_read_tests)
# The server backend's tests, with the test servers, when libpq is there.
# (The target list is read whole first: grep -q leaves early, and the
# listing's broken pipe would fail the test under pipefail.)
tsan_help=$(cmake --build build-tsan --target help)
if grep -q '^backend_equivalence_tests:' <<<"$tsan_help"; then
  tsan_targets+=(backend_equivalence_tests)
fi
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L thread --no-tests=error --output-on-failure -j "$jobs" --timeout 600

echo "== fuzzing, 20 s for each harness =="
bash scripts/fuzz.sh 20

echo "== Windows cross build, tests under Wine =="
windows_start=$(date +%s)
bash scripts/install-deps.sh --windows
for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing after installing the Windows packages: the Windows stage cannot run" >&2
    exit 1
  fi
done
# The gcc build above is what the Windows folder's output is compared with.
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKELBO_WERROR=ON \
  -DKELBO_LINUX_BUILD_DIR="$PWD/build" >/dev/null
cmake --build build-win -j "$jobs"
ctest --test-dir build-win --output-on-failure --no-tests=error -j "$jobs" --timeout 300
echo "Windows stage took $(( $(date +%s) - windows_start )) s"

echo "all tests passed in all four builds"
