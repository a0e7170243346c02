#!/usr/bin/env bash
# Runs the concurrency tests (suites whose name ends in "ConcurrencyTest") on a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PERNOLY_TSAN_BUILD:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPERNOLY_TSAN=ON -DPERNOLY_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R 'ConcurrencyTest\.'
