#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with Debian's clang in a build folder of their own
# and runs each for a share of FUZZ_SECONDS (default 30 in all). Exits non-zero on a finding.
# FUZZ_CORPUS_DIR keeps the grown corpora between runs (default: a temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PERNOLY_FUZZ_BUILD:-build/fuzz}
total=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPERNOLY_FUZZ=ON -DPERNOLY_TESTS=OFF -DPERNOLY_BENCH=OFF >/dev/null
cmake --build "$build" -j "${PERNOLY_JOBS:-6}" --target fuzzers

targets=()
for source in fuzz/*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
each=$(( total / ${#targets[@]} ))
(( each < 1 )) && each=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
  corpus="${FUZZ_CORPUS_DIR:-$work}/$target"
  mkdir -p "$corpus"
  if [ -d "tests/fixtures/fuzz/$target" ]; then
    cp tests/fixtures/fuzz/"$target"/* "$corpus"/
  fi
  echo "fuzz: $target for ${each}s"
  if ! "$build/fuzz/$target" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=1 "$corpus" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target found a problem:" >&2
    tail -n 60 "$work/$target.log" >&2
    mkdir -p "$build/findings"
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$build/findings/" 2>/dev/null || true
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$work/$target.log" | tail -n 2 || true
  fi
done
exit $status
