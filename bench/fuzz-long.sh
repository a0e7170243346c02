#!/usr/bin/env bash
# A longer fuzz run of every target (FUZZ_SECONDS in all, default one hour), keeping the
# corpus it grows in build/fuzz/corpus between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export FUZZ_SECONDS=${FUZZ_SECONDS:-3600}
export FUZZ_CORPUS_DIR=${FUZZ_CORPUS_DIR:-$PWD/build/fuzz/corpus}
exec scripts/fuzz-tests.sh
