#!/usr/bin/env bash
# Builds the Debug build with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the concurrency tests on ThreadSanitizer and the short fuzz runs. The window tests start
# their own Xvfb display per test process (tests/desktop/run-under-xvfb.sh), so no display is needed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh || exit 1
build=${PERNOLY_TEST_BUILD:-build/test}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPERNOLY_SANITIZE=ON -DPERNOLY_TESTS=ON >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" || exit 1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Inherited by the programs the tests start, unless a test names suppressions of its own.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee -a "$log" || status=1
for extra in scripts/tsan-tests.sh scripts/fuzz-tests.sh; do
  if [ -x "$extra" ]; then
    "$extra" 2>&1 | tee -a "$log" || status=1
  fi
done
# One closing line over every stage.
total=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' |
  awk '{f+=$1; t+=$2} END {printf "%d %d", t-f, f}')
passed=${total% *}
failed=${total#* }
echo
echo "${passed:-0} passed, ${failed:-0} failed"
[ "${failed:-0}" -eq 0 ] || status=1
exit $status
