#!/usr/bin/env bash
# Builds the Release build and runs the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
build=${PERNOLY_RUN_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/bin/pernoly" "$@"
