#!/usr/bin/env bash
# Builds the Debug build with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
build=${PERNOLY_TEST_BUILD:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPERNOLY_SANITIZE=ON -DPERNOLY_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
# Concurrency tests on ThreadSanitizer, then short fuzz runs (each script is optional).
for extra in scripts/tsan-tests.sh scripts/fuzz-tests.sh; do
  if [ -x "$extra" ]; then
    "$extra"
  fi
done
